// The score server's state files of the forms before its database, read once to be imported: the log (a 16-byte
// header, "TBSCORE1" and the u64 length made durable, then records {u32 size, u32 CRC-32, u8 kind, body}, each
// setting a value) and, before it, the whole state written anew after each post.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace scored {

// The log's record kinds (a post's change kinds keep their numbers).
enum RecordKind : uint8_t {
  kRecordCard = 1,    // {u32 player, card}
  kRecordStatus = 2,  // {u32 player, text}
  kRecordShots = 3,   // {u32 player, u32 shots}
  kRecordPlayer = 4,  // {u32 player, u32 shots, u8 status length, status, u16 card length, card}
};

struct LegacyPlayer {
  std::string status;
  uint32_t shots = 0;
  std::string card;  // 318 bytes, or none
};

// What a file of either form holds, by player, and how many records it took. False with why when it is of neither
// form or damaged ("FILE was cut short: …", "FILE is damaged at byte N"); the file is only read.
bool ReadLegacyState(const std::string& path, const std::string& bytes, std::map<uint32_t, LegacyPlayer>* players,
                     size_t* records, std::string* error);

}  // namespace scored
