#include "legacystate.h"

#include <zlib.h>

#include <cstring>

#include "platformlib/core/byteorder.h"

namespace scored {

namespace {

constexpr char kMagic[8] = {'T', 'B', 'S', 'C', 'O', 'R', 'E', '1'};
constexpr uint64_t kHeader = 16;  // the magic, then the u64 length made durable
constexpr size_t kCard = 318;

uint32_t Crc(const uint8_t* p, size_t n) {
  return static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), p, static_cast<uInt>(n)));
}

// A record's body into the players; false when it does not fit its kind.
bool Apply(uint8_t kind, const uint8_t* body, size_t size, std::map<uint32_t, LegacyPlayer>* players) {
  if (size < 4) return false;
  const uint32_t id = ReadLE32(body);
  body += 4, size -= 4;
  // A whole player: {shots, status length, status, card length, card}, the card whole or absent.
  const auto playerFits = [&] {
    if (size < 7 || size < 7u + body[4]) return false;
    const size_t card = ReadLE16(body + 5 + body[4]);
    return (card == 0 || card == kCard) && size == 7u + body[4] + card;
  };
  const bool fits = kind == kRecordCard     ? size == kCard
                    : kind == kRecordStatus ? size <= 255
                    : kind == kRecordShots  ? size == 4
                    : kind == kRecordPlayer && playerFits();
  if (!fits) return false;
  LegacyPlayer& p = (*players)[id];
  const auto text = [](const uint8_t* b, size_t n) { return std::string(reinterpret_cast<const char*>(b), n); };
  switch (kind) {
    case kRecordCard: p.card = text(body, kCard); break;
    case kRecordStatus: p.status = text(body, size); break;
    case kRecordShots: p.shots = ReadLE32(body); break;
    default:
      p.shots = ReadLE32(body);
      p.status = text(body + 5, body[4]);
      if (ReadLE16(body + 5 + body[4])) p.card = text(body + 7 + body[4], kCard);
      break;
  }
  return true;
}

// The whole-state form: {u32 player; u32 shots; u8 status length; status; u16 card length; card} per player.
bool ReadWhole(const std::string& all, std::map<uint32_t, LegacyPlayer>* players, size_t* records) {
  const auto* p = reinterpret_cast<const uint8_t*>(all.data());
  for (size_t at = 0; at < all.size(); ++*records) {
    if (all.size() - at < 11) return false;
    const size_t statusLength = p[at + 8];
    if (all.size() - at < 11 + statusLength) return false;
    const size_t cardLength = ReadLE16(p + at + 9 + statusLength);
    const size_t size = 11 + statusLength + cardLength;
    if (all.size() - at < size || !Apply(kRecordPlayer, p + at, size, players)) return false;
    at += size;
  }
  return true;
}

}  // namespace

bool ReadLegacyState(const std::string& path, const std::string& all, std::map<uint32_t, LegacyPlayer>* players,
                     size_t* records, std::string* error) {
  players->clear();
  *records = 0;
  // A state, even one of no players, was written with a header: an empty file was cut.
  if (all.empty()) {
    *error = path + " was cut short: it is empty";
    return false;
  }
  if (all.size() < sizeof kMagic || std::memcmp(all.data(), kMagic, sizeof kMagic) != 0) {
    if (ReadWhole(all, players, records)) return true;
    players->clear();
    *error = path + " is not a score state, or is damaged";
    return false;
  }
  const auto* p = reinterpret_cast<const uint8_t*>(all.data());
  const uint64_t length = all.size() >= kHeader ? ReadLE64(p + 8) : 0;
  if (length < kHeader) {
    *error = path + " is damaged: its header is not whole";
    return false;
  }
  if (all.size() < length) {
    *error = path + " was cut short: " + std::to_string(length - all.size()) + " of its " + std::to_string(length) +
             " bytes are missing";
    return false;
  }
  // Bytes past the length were being written when the server stopped, and were never answered.
  for (uint64_t at = kHeader; at < length; ++*records) {
    const uint32_t size = length - at >= 8 ? ReadLE32(p + at) : 0;
    if (size == 0 || length - at - 8 < size || ReadLE32(p + at + 4) != Crc(p + at + 8, size) ||
        !Apply(p[at + 8], p + at + 9, size - 1, players)) {
      *error = path + " is damaged at byte " + std::to_string(at);
      players->clear();
      return false;
    }
    at += 8 + size;
  }
  return true;
}

}  // namespace scored
