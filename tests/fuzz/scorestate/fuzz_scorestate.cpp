// Fuzz entry for the score server's state files of the earlier forms, read once to be imported: nothing may crash
// or read past the file, and a file taken holds only whole cards.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "legacystate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::map<uint32_t, scored::LegacyPlayer> players;
  size_t records = 0;
  std::string error;
  if (!scored::ReadLegacyState("fuzz", bytes, &players, &records, &error)) {
    if (error.empty() || !players.empty()) std::abort();
    return 0;
  }
  for (const auto& [id, p] : players)
    if (!p.card.empty() && p.card.size() != 318) std::abort();
  return 0;
}
