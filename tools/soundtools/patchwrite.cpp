// Writers of tagged patches and bank files.
#include <cstring>

#include "soundtools.h"

namespace soundtools {

namespace {

// Highest byte first, keeping only the low bytes asked for: 0x1234 in 2 bytes gives 12 34.
void putbe(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Negative values go out in two's complement, so -1 in 4 bytes becomes FF FF FF FF.
void tag(std::vector<uint8_t>& out, int id, int32_t value, int bytes) {
  out.push_back(static_cast<uint8_t>(id));
  out.push_back(static_cast<uint8_t>(bytes));
  putbe(out, static_cast<uint32_t>(value), bytes);
}

// Overwrites 4 bytes that must already be there; nothing moves, so slots noted earlier stay valid.
void setbe(std::vector<uint8_t>& out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

uint32_t getbe(const std::vector<uint8_t>& in, size_t at) {
  return static_cast<uint32_t>(in[at] << 24 | in[at + 1] << 16 | in[at + 2] << 8 | in[at + 3]);
}

// Where each tag 0x88's 4 value bytes sit in a patch.
std::vector<size_t> sampleoffsets(const std::vector<uint8_t>& patch) {
  std::vector<size_t> found;
  // Bit 1 of the fourth byte means a header of 8 bytes instead of 4.
  size_t p = (patch.size() > 3 && (patch[3] & 2)) ? 8 : 4;
  while (p < patch.size()) {
    const uint8_t id = patch[p++];
    if (id == 0xFF) break;
    // These markers stand alone; reading a length after one would put the walk out of step.
    if (id == 0xFC || id == 0xFD || id == 0xFE) continue;
    if (p >= patch.size()) break;
    uint32_t length = patch[p++];
    // A length byte of 0xFF announces a 4-byte length after it.
    if (length == 0xFF) {
      if (p + 4 > patch.size()) break;
      length = getbe(patch, p);
      p += 4;
    }
    if (id == 0x88 && length == 4) found.push_back(p);
    p += length;
  }
  return found;
}

}  // namespace

// Works in two passes, as the offsets are unknown until the tags of all zones are out: the first
// writes zeros and notes their slots, the second appends each zone's envelope and samples and
// fills the slots in.
std::vector<uint8_t> writepatch(const std::vector<Zone>& zones) {
  std::vector<uint8_t> out = {'P', 'T', 0, 0};
  // Slot 0 means no envelope; a real slot cannot be 0, as the header comes first.
  std::vector<size_t> envelopeslots(zones.size(), 0), dataslots(zones.size(), 0);
  for (size_t z = 0; z < zones.size(); ++z) {
    const Zone& zone = zones[z];
    if (zone.playtype != 1) tag(out, 0, zone.playtype, 1);
    tag(out, 1, zone.velocitylow, 1);
    tag(out, 2, zone.velocityhigh, 1);
    tag(out, 3, zone.keylow, 1);
    tag(out, 4, zone.keyhigh, 1);
    tag(out, 6, zone.priority, 1);
    tag(out, 7, zone.rootkey, 1);
    tag(out, 10, zone.bendrange, 1);
    tag(out, 12, zone.pan, 1);
    tag(out, 14, zone.volume, 1);
    tag(out, 16, zone.finetune, 2);
    tag(out, 28, zone.startlevel, 1);
    if (!zone.envelope.empty()) {
      // The count has one byte, so it can express at most 255 points.
      tag(out, 9, static_cast<int32_t>(zone.envelope.size()), 1);
      // The 2 skips the id and length bytes that the next call writes before the value.
      envelopeslots[z] = out.size() + 2;
      tag(out, 25, 0, 4);
    }
    out.push_back(0xFD);
    tag(out, 0x81, zone.bits, 1);
    tag(out, 0x82, zone.channels, 1);
    tag(out, 0x83, zone.compression, 1);
    tag(out, 0x84, zone.rate, 4);
    tag(out, 0x85, zone.length, 4);
    tag(out, 0x86, zone.loopstart, 4);
    tag(out, 0x87, zone.loopend, 4);
    tag(out, 0x91, zone.quality, 1);
    dataslots[z] = out.size() + 2;
    tag(out, 0x88, 0, 4);
    tag(out, 0x8A, 0, 4);
    out.push_back(0xFE);
  }
  out.push_back(0xFF);
  for (size_t z = 0; z < zones.size(); ++z) {
    if (envelopeslots[z]) {
      // Offsets of zone tables count from the tag's own value bytes.
      setbe(out, envelopeslots[z], static_cast<uint32_t>(out.size() - envelopeslots[z]));
      for (const auto& [ticks, level] : zones[z].envelope) {
        putbe(out, static_cast<uint32_t>(ticks), 4);
        putbe(out, static_cast<uint32_t>(level), 4);
      }
    }
    setbe(out, dataslots[z], static_cast<uint32_t>(out.size()));  // from the patch's start
    out.insert(out.end(), zones[z].data.begin(), zones[z].data.end());
  }
  return out;
}

// A bare run of tags without patch header or sample offset; the length is 0 and both loop points
// are -1.
std::vector<uint8_t> writesampletags(int bits, int channels, int compression, int rate) {
  std::vector<uint8_t> out;
  tag(out, 0x81, bits, 1);
  tag(out, 0x82, channels, 1);
  tag(out, 0x83, compression, 1);
  tag(out, 0x84, rate, 4);
  tag(out, 0x85, 0, 4);
  tag(out, 0x86, -1, 4);
  tag(out, 0x87, -1, 4);
  tag(out, 0x91, 100, 1);
  out.push_back(0xFE);
  return out;
}

// Table entries are little-endian and count from their own position, while the patches inside stay
// big-endian. With two patches the table ends at 28: entry 0, at 20, stores 8; if the first patch
// has 100 bytes, entry 1, at 24, stores 128 - 24 = 104.
std::vector<uint8_t> writebank(const std::vector<std::vector<uint8_t>>& patches) {
  const size_t n = patches.size();
  const size_t table = 20;
  std::vector<uint8_t> out(table + 4 * n, 0);
  std::memcpy(out.data(), "BNKl", 4);
  out[4] = 4;
  out[6] = static_cast<uint8_t>(n);
  out[7] = static_cast<uint8_t>(n >> 8);
  const uint32_t headersize = static_cast<uint32_t>(table + 4 * n);
  for (int i = 0; i < 4; ++i) out[8 + i] = static_cast<uint8_t>(headersize >> (8 * i));
  for (size_t e = 0; e < n; ++e) {
    // An empty patch keeps its place in the numbering with an entry of 0.
    if (patches[e].empty()) continue;
    const size_t at = out.size();
    const uint32_t offset = static_cast<uint32_t>(at - (table + 4 * e));
    for (int i = 0; i < 4; ++i) out[table + 4 * e + i] = static_cast<uint8_t>(offset >> (8 * i));
    // Changed in a copy, as the caller's patch is const. For a patch at 28, a sample offset of 60
    // becomes 60 + 28 - 20 = 68. Envelope offsets need no change, since they count from their own
    // slot.
    std::vector<uint8_t> patch = patches[e];
    // Sample offsets counted from the patch now count from the entry table.
    for (size_t slot : sampleoffsets(patch)) setbe(patch, slot, static_cast<uint32_t>(getbe(patch, slot) + at - table));
    out.insert(out.end(), patch.begin(), patch.end());
  }
  return out;
}

}  // namespace soundtools
