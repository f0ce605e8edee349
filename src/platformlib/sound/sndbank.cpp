// Banks and tagged patches: the bank table, the patch table behind 32-bit bank entries, resolution with every
// offset and length checked against the block the patch came in, and bank download.
#include "platformlib/sound/sndbank.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platformlib/core/memclass.h"
#include "platformlib/sound/sndmix.h"

// Keeps the table of loaded banks and the records of the patches they hold. Adding a bank or a
// patch first walks its tag stream and checks zones, tables and sample data against the enclosing
// block, then writes data offsets and hardware buffer handles into the tags in place. Each bank
// entry of a resolved patch is then replaced by a number into the shared record table, which
// lookups and removal follow. Removal undoes the resolution and frees the record. Bank and patch
// memory is used where it lies, so it must outlive its slot or record.
int sndinitialised = 0;
void (*sndstopbankvoiceshook)(int bank, int index) = nullptr;
int (*sndbankhook)(int bank) = nullptr;
// Returns the handle of the buffer it made, or 0 for none; with no hook set, resolution takes the
// same path as for 0.
uint32_t (*sndcreatehwbufferhook)(int, int, int, int32_t, int32_t, int32_t, const uint8_t*) = nullptr;
void (*sndremovehwbufferhook)(uint32_t) = nullptr;

namespace {

// Flags in byte 3 of a patch: kResolved is set and cleared here in the patch's own memory, and
// kLongHeader moves the first tag from byte 4 to byte 8.
constexpr uint8_t kResolved = 0x01;
constexpr uint8_t kLongHeader = 0x02;

// Bank headers and entries are little-endian, while numbers inside tags are big-endian, so the two
// sets of helpers must not be swapped. The top byte is widened to unsigned before its shift so
// that it cannot land in a sign bit.
inline uint32_t rd32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24); }
inline void wr32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint16_t rd16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline void wrbe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// A null bank marks a free slot. While async is set, validbank refuses the slot, although it still
// counts as taken in the search for a free one.
struct BankSlot {
  uint8_t* bank;
  size_t bytes;
  uint32_t word;
  bool async;
};
BankSlot banks[SNDBANKS];

// Bank entries hold an index into this table plus one.
std::vector<PatchRecord> patches;
// Indices of dropped records, reused last in, first out, so that records still in use keep their
// place and the numbers in bank entries stay right.
std::vector<uint32_t> freepatches;

// Returns the index plus one, because 0 in a bank entry means empty: the record at index 0 is
// stored as 1. A push_back may move the whole table, so a PatchRecord pointer obtained earlier
// must not be used after this call.
uint32_t addrecord(const PatchRecord& record) {
  if (!freepatches.empty()) {
    const uint32_t index = freepatches.back();
    freepatches.pop_back();
    patches[index] = record;
    return index + 1;
  }
  patches.push_back(record);
  return static_cast<uint32_t>(patches.size());
}

// Blanking the record makes recordof return null for it. Dropping the same number twice would list
// its index twice and later give two patches one record; removepatchentry prevents that by asking
// recordof first.
void droprecord(uint32_t entry) {
  if (entry == 0 || entry > patches.size()) return;
  patches[entry - 1] = PatchRecord{};
  freepatches.push_back(entry - 1);
}

const PatchRecord* recordof(uint32_t entry) {
  if (entry == 0 || entry > patches.size() || !patches[entry - 1].patch) return nullptr;
  return &patches[entry - 1];
}

bool validbank(int bank) { return bank >= 0 && bank < SNDBANKS && banks[bank].bank && !banks[bank].async; }
int version(const uint8_t* bank) { return bank[4]; }
int entrycount(const uint8_t* bank) { return rd16(bank + 6); }
// The entry list starts at byte 12 in version 2 and at byte 20 otherwise; each entry is 4 bytes.
uint8_t* entries(uint8_t* bank) { return bank + (version(bank) == 2 ? 12 : 20); }

// Compares n with the bytes left after p instead of adding it to p, so a huge n cannot wrap round.
// A zero-length range at the very end of the block passes.
bool inside(const uint8_t* p, size_t n, const uint8_t* block, size_t blockbytes) {
  return p >= block && static_cast<size_t>(p - block) <= blockbytes && n <= blockbytes - (p - block);
}

uint8_t* tagstart(uint8_t* patch) { return patch + ((patch[3] & kLongHeader) ? 8 : 4); }

int32_t kZoneDefaults[ZONETAGS] = {1,  0, 127, 0, 127, -1, 0, 60, -1, 1, 0, 1, 64, 0, 127, 0, 0, 0, 0,
                                   0,  0, 0,   0, 0,   0,  0, 0,  15, 127, 0, 0, 0, 0, 0, 0, 0, 0, 1};

// A table of `count` bytes at `offset` from a tag's value bytes, inside the patch; offset 0 means none.
bool tablefits(const ZoneValues& z, int tag, int64_t count, uint8_t* patch, size_t bytes) {
  if (z.value[tag] == 0) return true;
  if (count < 1) return false;
  const uint8_t* at = z.addr[tag] + z.value[tag];
  // The offset may be negative and point back to before the tag, but not past the patch's start.
  // With the value bytes at patch offset 20, -20 is accepted and -21 refused. A non-zero value
  // came from a tag, since the defaults of the tags checked here are 0, so addr is set.
  if (z.value[tag] < 0 && static_cast<size_t>(-static_cast<int64_t>(z.value[tag])) > static_cast<size_t>(z.addr[tag] - patch))
    return false;
  return inside(at, static_cast<size_t>(count), patch, bytes);
}

// Checks one closed zone's values and every table they point to. It relies on zonedefaults having
// filled in the absent tags: a zone with nothing but a sample block passes on the defaults alone.
bool zonefits(const ZoneValues& z, uint8_t* patch, size_t bytes) {
  if (z.value[0] < 0 || z.value[0] > 2) return false;
  if (z.value[11] < 1 || z.value[11] > 16) return false;
  for (int curve : {18, 21, 23})
    if (!tablefits(z, curve, 128, patch, bytes)) return false;
  const int32_t points = z.value[9];
  if (points < 1 || points > 255) return false;
  // Without a table only the default of one point is allowed. With one, each point takes 8 bytes,
  // so 5 points need 40 bytes inside the patch.
  if (z.value[25] == 0 ? points != 1 : !tablefits(z, 25, int64_t{points} * 8, patch, bytes)) return false;
  // Tags 29 and 32 each locate a table whose length in bytes is the value of the next tag, 30 and
  // 33. That length is checked only when the table is present.
  if (z.value[29] != 0 && (z.value[30] < 1 || z.value[30] > 255 || !tablefits(z, 29, z.value[30], patch, bytes)))
    return false;
  if (z.value[32] != 0 && (z.value[33] < 1 || z.value[33] > 255 || !tablefits(z, 32, z.value[33], patch, bytes)))
    return false;
  // A zone that closes without a sample block is refused, and the whole patch with it.
  return z.sampleblock != nullptr;
}

// A damaged file is refused with its reason as a debug line, where a fault in the program would abort.
bool refuse(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool refuse(const char* format, ...) {
  char text[160];
  va_list args;
  va_start(args, format);
  // Longer text is cut to 159 characters. It is then passed on through "%s", so a percent sign in
  // it is not read as a format again.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  debugmessage(nullptr, 0, "%s", text);
  return false;
}

// Bytes the sample data must have, worked out in 64 bits so that a large length cannot overflow.
// For example, 1000 uncompressed 16-bit stereo frames need 1000 * 2 * 2 = 4000.
int64_t samplebytes(const SampleValues& s) {
  switch (s.compression) {
    case 7: return static_cast<int64_t>(adpcm7bytes(s.length, s.channels));
    case 9: return 2;  // the header; frames are read only as far as the block goes
    default: return int64_t{s.length} * s.channels * (s.bits / 8);
  }
}

// The checks of a sample block that resolution makes, and the offset of its data in the block.
bool samplefits(const SampleValues& s, const uint8_t* block, size_t blockbytes, const uint8_t* base,
                uint32_t* offset) {
  if (s.channels != 1 && s.channels != 2) return false;
  if (s.compression != 0 && s.compression != 7 && s.compression != 9)
    return refuse("iSNDplatformresolve - compression %i UNKNOWN.\n", s.compression);
  if (s.compression == 0 && s.bits != 8 && s.bits != 16)
    return refuse("iSNDplatformresolve - bitspersample %i UNKNOWN.\n", s.bits);
  if (s.compression != 0 && s.bits != 16) return false;
  // Compression 9 is accepted only in mono and without a loop.
  if (s.compression == 9 && (s.channels != 1 || s.loopend > 0)) return false;
  if (s.rate < 1 || s.rate > 65535 || s.length < 0) return false;
  // A loopend of 0 or less means no loop, and loopstart is then not looked at. Otherwise loopend
  // must be below the length: with 1000 samples, 999 is the highest accepted.
  if (s.loopend > 0 && (s.loopstart < 0 || s.loopstart > s.loopend || s.loopend >= s.length)) return false;
  // Method 3 is refused in incoming data, because iSNDplatformresolve sets it to mark a sample
  // that owns a hardware buffer.
  if (s.method < 0 || s.method > 2 || (s.method == 1 && s.channels != 1)) return false;
  if (s.method == 2 && !s.hwslot)
    return refuse("iSNDplatformresolve - 3D METHOD SET TO DIRECTSOUND, BUT NO 3D HARDWARE POINTER PRESENT.\n");
  if (!s.dataslot) return false;
  // The data offset counts from base, not from the block. In a version 4 bank base is the entry
  // list at byte 20, so a data offset of 1000 gives 1020 in the block.
  const int64_t at = (base - block) + int64_t{s.dataoffset};
  if (at < 0 || static_cast<uint64_t>(at) > blockbytes) return false;
  const int64_t need = samplebytes(s);
  // Since `at` is already known to lie within the block, the remainder cannot be negative.
  if (need > static_cast<int64_t>(blockbytes) - at) return false;
  *offset = static_cast<uint32_t>(at);
  return true;
}

// Walks the zones of a patch: `each` gets every zone closed by 0xFE or by the end of the stream.
template <typename Each>
bool walkzones(uint8_t* patch, size_t bytes, ZoneValues* zone, Each each) {
  uint8_t* cursor = tagstart(patch);
  uint8_t* end = patch + bytes;
  bool open = false;
  for (;;) {
    const TagItem item = iSNDnexttag(&cursor, end);
    switch (item.kind) {
      case TagKind::Broken: return false;
      case TagKind::End:
        if (open && !each(*zone)) return false;
        return true;
      case TagKind::SampleBlock:
        // The cursor already stands after the 0xFD, on the sample's first tag. The walk goes on
        // through those tags as well, so the 0xFE that ends the sample block for readsampletags
        // also closes the zone here.
        zone->sampleblock = cursor;
        open = true;
        break;
      case TagKind::ZoneEnd:
        if (!each(*zone)) return false;
        // Reset only after `each` has seen the zone. Values 0, 27 and 36 are kept, so what one
        // zone sets for them also holds for the following zones.
        zonedefaults(zone, false);
        open = false;
        break;
      case TagKind::Tag:
        // Tags with higher ids are passed over, but they still open a zone, which is then checked
        // at the end of the stream.
        if (item.id < ZONETAGS) {
          zone->value[item.id] = item.value;
          zone->addr[item.id] = item.valueaddr;
        }
        open = true;
        break;
    }
  }
}

// Unresolves the patch while its record still exists, then frees the record and zeroes the entry.
// The zero matters: the record's index may be reused, and a stale entry would then name another
// patch. Returns -8 for an entry with no live record.
int removepatchentry(uint8_t* entry) {
  const PatchRecord* record = recordof(rd32(entry));
  if (!record) return -8;
  // A patch whose memory no longer starts with "PT" only loses its record; its bytes are left
  // alone.
  if (record->bytes >= 2 && record->patch[0] == 'P' && record->patch[1] == 'T')
    iSNDunresolvetaggedpatch(record->patch, record->bytes);
  droprecord(rd32(entry));
  wr32(entry, 0);
  return 0;
}

}  // namespace

// ---- tags ---------------------------------------------------------------------------------------------------------

TagItem iSNDnexttag(uint8_t** cursor, uint8_t* end) {
  // Reads one item and moves the cursor past it, skipping 0xFC bytes first. The bytes 88 02 01 F4
  // give id 0x88, length 2 and value 500. Running out of bytes between items counts as End, just
  // like 0xFF.
  uint8_t* p = *cursor;
  while (p < end && *p == 0xFC) ++p;
  TagItem item{TagKind::End, 0, 0, 0, nullptr};
  if (p >= end) {
    *cursor = p;
    return item;
  }
  const uint8_t id = *p++;
  if (id == 0xFF) {
    *cursor = p;
    return item;
  }
  if (id == 0xFD || id == 0xFE) {
    item.kind = id == 0xFD ? TagKind::SampleBlock : TagKind::ZoneEnd;
    *cursor = p;
    return item;
  }
  // Assumed broken until the length is known to fit. These early returns leave the cursor where it
  // was, so a caller must stop on Broken or it would read the same item for ever.
  item.kind = TagKind::Broken;
  if (p >= end) return item;
  uint32_t length = *p++;
  // A length byte of 0xFF announces a 4-byte length, so short lengths go up to 254.
  if (length == 0xFF) {
    if (end - p < 4) return item;
    length = static_cast<uint32_t>(readbeint(p, 4));
    p += 4;
  }
  if (length > static_cast<size_t>(end - p)) return item;
  item.kind = TagKind::Tag;
  item.id = id;
  item.length = length;
  item.valueaddr = p;
  // Items longer than 4 bytes report 0 as their value; their content is reached through valueaddr.
  item.value = length <= 4 ? readbeint(p, static_cast<int>(length)) : 0;
  *cursor = p + length;
  return item;
}

// With `request` true every value is set, as before a patch's first zone; with false, values 0, 27
// and 36 keep what the previous zone left. Clearing sampleblock makes each zone bring its own.
void zonedefaults(ZoneValues* zone, bool request) {
  for (int i = 0; i < ZONETAGS; ++i) {
    if (!request && (i == 0 || i == 27 || i == 36)) continue;
    zone->value[i] = kZoneDefaults[i];
    zone->addr[i] = nullptr;
  }
  zone->sampleblock = nullptr;
}

// Collects a sample block's tags over the defaults, and pointers to the bytes that resolution
// later overwrites. It moves its own copy of the cursor, so the caller's walk is not disturbed.
// False means a broken tag or a slot of the wrong size; ranges are left to samplefits.
bool readsampletags(uint8_t* block, uint8_t* end, SampleValues* s) {
  *s = SampleValues{16, 1, 0, 22050, 0, -1, -1, 0, 0, nullptr, nullptr, 0, nullptr, 0};
  uint8_t* cursor = block;
  for (;;) {
    const TagItem item = iSNDnexttag(&cursor, end);
    if (item.kind == TagKind::Broken) return false;
    if (item.kind != TagKind::Tag) break;  // 0xFE, 0xFF, 0xFD or the end
    switch (item.id) {
      case 0x81: s->bits = item.value; break;
      case 0x82: s->channels = item.value; break;
      case 0x83: s->compression = item.value; break;
      case 0x84: s->rate = item.value; break;
      case 0x85: s->length = item.value; break;
      case 0x86: s->loopstart = item.value; break;
      case 0x87: s->loopend = item.value; break;
      case 0x91: s->quality = item.value < 0 ? 0 : item.value > 100 ? 100 : item.value; break;
      case 0x88: s->dataoffset = item.value; break;
      case 0x8A:
        // Exactly 4 bytes, because resolution writes a 32-bit offset over them; a shorter tag
        // would let it overwrite the next one. Tag 0x93 has the same rule for the buffer handle.
        if (item.length != 4) return false;
        s->dataslot = item.valueaddr;
        break;
      case 0x92:
        if (item.length < 1) return false;
        // The last byte of a big-endian value is its lowest, so the method can be changed between
        // 2 and 3 in place whatever the tag's length.
        s->methodbyte = item.valueaddr + item.length - 1;
        s->method = *s->methodbyte;
        break;
      case 0x93:
        if (item.length != 4) return false;
        s->hwslot = item.valueaddr;
        break;
      default: break;
    }
  }
  s->representation = s->compression == 7 ? 3 : s->compression == 9 ? 4 : s->bits == 8 ? 2 : 0;
  return true;
}

// Valid only for a resolved patch, whose data slot holds the offset from the block's start. The
// size returned runs to the end of the block, not just to the end of the sample. An offset beyond
// the block gives 0 bytes.
const uint8_t* sndsampledata(const PatchRecord& record, const SampleValues& sample, size_t* bytes) {
  const uint32_t offset = static_cast<uint32_t>(readbeint(sample.dataslot, 4));
  if (offset > record.blockbytes) {
    *bytes = 0;
    return record.block;
  }
  *bytes = record.blockbytes - offset;
  return record.block + offset;
}

// ---- resolution ------------------------------------------------------------------------------------------------------

int iSNDresolvetaggedpatch(uint8_t* patch, size_t bytes, const uint8_t* block, size_t blockbytes,
                           const uint8_t* base) {
  if (!patch || bytes < 4 || patch[0] != 'P' || patch[1] != 'T') {
    refuse("iSNDresolvetaggedpatch - PATCH ID INCORRECT.\n");
    return SNDDAMAGED;
  }
  if (patch[2] != 0) {
    refuse("iSNDresolvetaggedpatch - PATCH NOT FOR THIS PLATFORM.\n");
    return SNDDAMAGED;
  }
  // Resolving again would overwrite the handle of a hardware buffer already made, so the patch has
  // to be unresolved first.
  if (patch[3] & kResolved)
    return sndfail(-8, "iSNDresolvetaggedpatch",
                   "iSNDresolvetaggedpatch - PATCH IS ALREADY IN A RESOLVED STATE - DO NOT ADD TWICE WITHOUT "
                   "REMOVING.\n");
  if ((patch[3] & kLongHeader) && bytes < 8) return SNDDAMAGED;

  // Everything is checked before anything is written, so a refused patch is left as it came.
  ZoneValues zone;
  zonedefaults(&zone, true);
  if (!walkzones(patch, bytes, &zone, [&](const ZoneValues& z) { return zonefits(z, patch, bytes); }))
    return SNDDAMAGED;
  struct Pending {
    SampleValues sample;
    uint32_t offset;
  };
  // Second pass: every sample block is read and checked, and its offset kept, before the first one
  // is written.
  std::vector<Pending> samples;
  uint8_t* cursor = tagstart(patch);
  uint8_t* end = patch + bytes;
  for (;;) {
    const TagItem item = iSNDnexttag(&cursor, end);
    if (item.kind == TagKind::Broken) return SNDDAMAGED;
    if (item.kind == TagKind::End) break;
    if (item.kind != TagKind::SampleBlock) continue;
    Pending p{};
    if (!readsampletags(cursor, end, &p.sample) || !samplefits(p.sample, block, blockbytes, base, &p.offset))
      return SNDDAMAGED;
    samples.push_back(p);
  }
  // Reached by a patch without any sample block, such as one whose stream ends at once.
  if (samples.empty()) return -1;
  int r = -1;
  for (const Pending& p : samples) r = iSNDplatformresolve(p.sample, block, p.offset);
  if (r >= 0) patch[3] |= kResolved;
  return r;
}

// Writes the checked offset into the data slot and, for method 2, tries to make a hardware buffer.
// Expects a sample that samplefits has passed, since it uses dataslot unchecked. The result is 8
// with or without a buffer.
int iSNDplatformresolve(const SampleValues& sample, const uint8_t* block, uint32_t offset) {
  wrbe32(sample.dataslot, offset);
  if (sample.method != 2 || !sample.hwslot) return 8;
  // A voice whose buffer could not be made plays in software.
  const uint32_t buffer = sndcreatehwbufferhook
                              ? sndcreatehwbufferhook(sample.channels, sample.representation, sample.rate,
                                                      sample.length, sample.loopstart, sample.loopend, block + offset)
                              : 0;
  wrbe32(sample.hwslot, buffer);
  // Method 3 tells iSNDunresolvetaggedpatch that there is a buffer to release. Without a buffer
  // the method stays 2 and the slot holds 0.
  if (buffer && sample.methodbyte) *sample.methodbyte = 3;
  return 8;
}

// Releases the hardware buffers and puts method 3 back to 2, so that the patch passes samplefits
// again. The data slots keep their offsets; a new resolution works them out afresh from tag 0x88,
// which is never overwritten.
void iSNDunresolvetaggedpatch(uint8_t* patch, size_t bytes) {
  if (bytes < 4) return;
  uint8_t* cursor = tagstart(patch);
  uint8_t* end = patch + bytes;
  for (;;) {
    const TagItem item = iSNDnexttag(&cursor, end);
    if (item.kind == TagKind::End || item.kind == TagKind::Broken) break;
    if (item.kind != TagKind::SampleBlock) continue;
    SampleValues s;
    if (readsampletags(cursor, end, &s) && s.method == 3 && s.methodbyte) {
      *s.methodbyte = 2;
      if (s.hwslot && sndremovehwbufferhook) sndremovehwbufferhook(static_cast<uint32_t>(readbeint(s.hwslot, 4)));
    }
  }
  patch[3] &= static_cast<uint8_t>(~kResolved);
}

// ---- banks -------------------------------------------------------------------------------------------------------------

int SNDbankmemsize(int entries) {
  if (entries < 1 || entries > 65535) return -8;
  return 20 + 4 * entries;
}

// Builds an empty version 4 bank in the caller's memory, which must hold at least
// SNDbankmemsize(entries) bytes, and returns its slot. Returns -9 when all slots are taken.
int SNDbankcreate(int entries, void* memory) {
  if (!sndinitialised) return -14;
  if (entries < 1 || entries > 65535)
    return sndfail(-8, "SNDbankcreate", "SNDbankcreate - numpatches OF %i OUT OF RANGE.\n", entries);
  if (!memory) return sndfail(-8, "SNDbankcreate", "SNDbankcreate - pbankmem WAS NULL.\n");
  int slot = 0;
  while (slot < SNDBANKS && banks[slot].bank) ++slot;
  if (slot == SNDBANKS) return -9;
  uint8_t* bank = static_cast<uint8_t*>(memory);
  std::memset(bank, 0, static_cast<size_t>(SNDbankmemsize(entries)));
  std::memcpy(bank, "BNKl", 4);
  bank[4] = 4;
  bank[6] = static_cast<uint8_t>(entries);
  bank[7] = static_cast<uint8_t>(entries >> 8);
  wr32(bank + 8, static_cast<uint32_t>(20 + 4 * entries));
  banks[slot] = BankSlot{bank, static_cast<size_t>(SNDbankmemsize(entries)), 0, false};
  sndbankhook = cSNDbankremove;
  return slot;
}

// Puts a patch into the first empty entry of a bank, with its sample data in a separate block. The
// record keeps pointers to both, so they must stay in place until the patch is removed. A full
// bank or a refused patch sets `out` to -1.
int SNDbankaddpat2files(int bank, int* out, uint8_t* patch, size_t bytes, const uint8_t* block, size_t blockbytes,
                        const uint8_t* base) {
  if (!sndinitialised) return -14;
  if (!validbank(bank) || !out || !patch) return -8;
  uint8_t* b = banks[bank].bank;
  if (version(b) != 4 && version(b) != 2)
    return sndfail(-8, "SNDbankaddpat2files", "SNDbankaddpat2files - BANK VERSION %i UNSUPPORTED.\n", version(b));
  const int n = entrycount(b);
  int index = 0;
  while (index < n && rd32(entries(b) + 4 * index) != 0) ++index;
  if (index == n) {
    *out = -1;
    return -9;
  }
  // Resolved before the entry is written, so a refused patch leaves the bank unchanged.
  const int r = iSNDresolvetaggedpatch(patch, bytes, block, blockbytes, base);
  if (r < 0) {
    *out = -1;
    return r;
  }
  wr32(entries(b) + 4 * index, addrecord(PatchRecord{patch, bytes, block, blockbytes}));
  *out = index;
  return r;
}

int SNDbankaddpat(int bank, int* out, void* patch, size_t bytes) {
  uint8_t* p = static_cast<uint8_t*>(patch);
  // Patch and samples share one block here, and data offsets count from the start of the patch.
  return SNDbankaddpat2files(bank, out, p, bytes, p, bytes, p);
}

int SNDbankremovepat(int bank, int index) {
  // Voices are stopped first, because removal may release the hardware buffer they play from.
  if (sndstopbankvoiceshook) sndstopbankvoiceshook(bank, index);
  if (!validbank(bank) || index < 0 || index >= entrycount(banks[bank].bank)) return -8;
  return removepatchentry(entries(banks[bank].bank) + 4 * index);
}

int SNDbankadd2files(int* out, void* memory, size_t bytes, uint32_t word) {
  if (!sndinitialised) return -10;
  uint8_t* bank = static_cast<uint8_t*>(memory);
  // A bank file that does not hold together is refused without ending the game.
  if (!bank || bytes < 12 || std::memcmp(bank, "BNKl", 4) != 0) {
    refuse("SNDbankadd2files - INVALID BANK ID.\n");
    return SNDDAMAGED;
  }
  int slot = 0;
  while (slot < SNDBANKS && banks[slot].bank) ++slot;
  if (slot == SNDBANKS) return -9;
  // The slot is filled before the download because iSNDdownloadbank finds the bank through it; on
  // failure it is emptied again.
  banks[slot] = BankSlot{bank, bytes, word, false};
  const int status = iSNDdownloadbank(slot);
  if (status < 0) {
    banks[slot] = BankSlot{};
    return status;
  }
  *out = slot;
  sndbankhook = cSNDbankremove;
  return status;
}

// Turns each entry from an offset into a record number, resolving the patches on the way. Returns
// 7 if no entry held a patch and 8 if any was resolved. One bad patch refuses the whole bank.
int iSNDdownloadbank(int slot) {
  uint8_t* bank = banks[slot].bank;
  const size_t bytes = banks[slot].bytes;
  if (version(bank) != 4 && version(bank) != 2) {
    refuse("iSNDdownloadbank - BANK VERSION %i UNSUPPORTED.\n", version(bank));
    return SNDDAMAGED;
  }
  const size_t table = version(bank) == 2 ? 12 : 20;
  const size_t n = entrycount(bank);
  // Dividing the bytes left avoids overflow: 60 bytes in version 4 leave 40, enough for 10 entries
  // but not 11.
  if (bytes < table || (bytes - table) / 4 < n) return SNDDAMAGED;
  uint8_t* list = bank + table;
  // A copy of the offsets, since the list itself is overwritten with record numbers and must be
  // restored on failure.
  std::vector<uint32_t> offsets(n);
  for (size_t i = 0; i < n; ++i) offsets[i] = rd32(list + 4 * i);
  int status = 7;
  for (size_t i = 0; i < n; ++i) {
    if (offsets[i] == 0) continue;
    // An offset counts from its own entry, not from the start of the bank: in version 4, entry 2
    // with offset 100 leads to 20 + 8 + 100 = 128.
    const size_t at = table + 4 * i + offsets[i];
    int r = SNDDAMAGED;
    // A patch already resolved (two entries on one patch, or the flag set in the file) is damaged here.
    if (offsets[i] < bytes && at + 4 <= bytes && !(bank[at + 3] & kResolved)) {
      uint8_t* patch = bank + at;
      // The patch's own size is not known here, so it may reach to the end of the bank. The list
      // is passed as the base of the data offsets.
      r = iSNDresolvetaggedpatch(patch, bytes - at, bank, bytes, list);
      if (r >= 0) wr32(list + 4 * i, addrecord(PatchRecord{patch, bytes - at, bank, bytes}));
    }
    if (r < 0) {
      // Undo: the patches resolved so far, and the entries back to their offsets.
      for (size_t j = 0; j < i; ++j)
        if (offsets[j] != 0) removepatchentry(list + 4 * j);
      // Removal has zeroed the entries before i, while those from i on still hold their offsets,
      // so writing them all gives back the original list.
      for (size_t j = 0; j < n; ++j) wr32(list + 4 * j, offsets[j]);
      return r;
    }
    if (r != 7) status = 8;
  }
  return status;
}

// With -1 removes every bank except those still loading, otherwise just the one. Patches are
// unresolved and their entries zeroed in the bank's memory, so the same memory must be loaded
// afresh before its patches can be added again.
int cSNDbankremove(int bank) {
  if (!sndinitialised) return -10;
  if (bank == -1) {
    for (int b = 0; b < SNDBANKS; ++b)
      if (banks[b].bank && !banks[b].async) cSNDbankremove(b);
    return 0;
  }
  if (bank >= 0 && bank < SNDBANKS && banks[bank].async)
    return sndfail(-8, "SNDbankremove",
                   "SNDbankremove - TRIED TO REMOVE BANK BEING LOADED THROUGH ASYNC. FIRST ALLOW ASYNC LOADING TO "
                   "COMPLETE.\n");
  if (!validbank(bank)) return -8;
  if (sndstopbankvoiceshook) sndstopbankvoiceshook(bank, -1);
  uint8_t* b = banks[bank].bank;
  for (int i = 0; i < entrycount(b); ++i)
    if (rd32(entries(b) + 4 * i) != 0) removepatchentry(entries(b) + 4 * i);
  banks[bank] = BankSlot{};
  return 0;
}

// Returns null for an invalid bank or index and for an empty entry. The pointer holds only until a
// patch is next added or this one is removed.
const PatchRecord* sndbankpatch(int bank, int index) {
  if (!validbank(bank) || index < 0 || index >= entrycount(banks[bank].bank)) return nullptr;
  return recordof(rd32(entries(banks[bank].bank) + 4 * index));
}

// Counts all entries of the bank, empty ones included, so a caller going through them must expect
// null from sndbankpatch.
int sndbankpatchcount(int bank) { return validbank(bank) ? entrycount(banks[bank].bank) : 0; }
