// Shape files, shape headers and palette records.
#include <cstdio>
#include <cstring>

#include "platformlib/bigfile/bigfile.h"
#include "platformlib/gfx/gfxdisplay.h"
#include "platformlib/core/memclass.h"
#include "platformlib/shapes/shapes.h"
#include "platformlib/gfx/windowdesc.h"

// Checks shape files held in memory, looks shapes up by index or name, finds a shape's palette and
// creates new shapes. A file has a 16-byte header (size at +4, entry count at +8), then 8-byte
// directory entries: a four-byte name and an offset from the file's start. checkshapefile puts the
// entries through checkshapeentry; the look-ups follow offsets without testing them, so they rely
// on a file that has passed. Palettes hang off a picture through relative links, which
// getshapeclut walks. shapeallocfailures counts failed reservations in createshapeadr, not refused
// sizes or depths.
int32_t shapeallocfailures = 0;

namespace {

// A walk longer than this has met a loop (real shapes carry one or two records).
constexpr int kMaxChain = 64;

int typedepthtable(uint8_t code) {
  // Bit 7 is masked off, so 0xFD gives the same 32 as 0x7D. 0 stands for an unknown kind, and
  // callers test for it.
  switch (code & 0x7F) {
    case 0x7B: case 0x41: return 8;
    case 0x7A: case 0x40: return 4;
    case 0x79: case 0x44: return 1;
    case 0x7E: case 0x42: return 15;
    case 0x78: case 0x6D: return 16;
    case 0x7F: case 0x43: return 24;
    case 0x7D: return 32;
    case 0x22: case 0x24: return 24;
    case 0x29: return 16;
    case 0x2A: case 0x2C: case 0x2E: return 32;
    case 0x2D: return 15;
    default: return 0;  // 0x23 and 0x7C included
  }
}

// Bytes taken by a palette record's entries.
int64_t clutentrybytes(const uint8_t* record) {
  // The entry count sits where a picture keeps its width. 256 entries take 768 bytes as 0x22, 512
  // as 0x29 and 1024 as 0x2A; 0x23 takes 512 whatever its count.
  const int32_t count = shapewidth(record);
  switch (record[0]) {
    case 0x22: case 0x24: return 3 * count;
    case 0x23: return 512;
    case 0x29: case 0x2D: return 2 * count;
    default: return 4 * count;
  }
}

}  // namespace

int shapetypedepth(uint8_t type) { return typedepthtable(type); }

int32_t shapetyperowbytes(uint8_t type, int32_t width) {
  const uint8_t code = type & 0x7F;
  const int depth = typedepthtable(code);
  // Depth 15 still fills two bytes a pixel. Both formulas below round up: a 4-bit row of 5 pixels
  // (20 bits) takes 3 bytes as 0x7A but 4 as 0x40.
  const int64_t bits = depth == 15 ? 16 : depth;
  if (code == 0x7B) return width;
  // The 0x40 family keeps its rows on 16-bit boundaries.
  if (code >= 0x40 && code <= 0x4F) return static_cast<int32_t>((width * bits + 15) / 16 * 2);
  return static_cast<int32_t>((width * bits + 7) / 8);
}

bool iscluttype(uint8_t type) {
  switch (type) {
    case 0x22: case 0x23: case 0x24: case 0x29: case 0x2A: case 0x2C: case 0x2D: case 0x2E: return true;
    default: return false;
  }
}

uint8_t depthcluttype(int entrydepth) {
  // 18 and 24 select different kinds although both store three bytes an entry; a depth without a
  // kind gives 0.
  switch (entrydepth) {
    case 16: return 0x29;
    case 18: return 0x22;
    case 24: return 0x24;
    case 32: return 0x2A;
    default: return 0;
  }
}

int checkshapeentry(const void* file, uint32_t offset, size_t bound, const char** error) {
  auto fail = [&](const char* text) {
    if (error) *error = text;
    return 0;
  };
  const auto* base = static_cast<const uint8_t*>(file);
  // Testing offset against bound first keeps the unsigned subtraction from wrapping.
  if (offset > bound || bound - offset < 16) return fail("shape offset outside the file");
  const uint8_t* shape = base + offset;
  const uint8_t type = shape[0];
  if (!typedepthtable(type)) return fail("shape of an invalid type");
  // A picture of a kind no draw routine takes (a 1-bit mask, a damaged type byte) would be drawn as nothing.
  if (!iscluttype(type) && shapetypeindex(static_cast<uint8_t>(type & 0x7F)) < 0)
    return fail("a picture of a kind that cannot be drawn");
  if ((type & kShapePacked) && !getunpacksizen(shape + 16, bound - offset - 16)) return fail("packed shape data unreadable");
  if (!(type & kShapePacked)) {
    // Multiplied in 64 bits, so that a large height times row length cannot overflow and slip
    // under the limit.
    const int64_t bytes = static_cast<int64_t>(shapeheight(shape)) * shapetyperowbytes(type, shapewidth(shape));
    if (bytes > static_cast<int64_t>(bound - offset - 16)) return fail("shape pixels run past the end of the file");
  }
  // The record chain: every record inside the file, palettes with all their entries, no loops.
  int64_t at = offset;
  // Steps 0 to 64 pass, the same 65 records getshapeclut is willing to walk, so a chain accepted
  // here is not too long there.
  for (int step = 0;; ++step) {
    if (step > kMaxChain) return fail("record chain loops");
    const uint8_t* record = base + at;
    // What the palette look-up walks must be a palette or a picture: it stops the program at anything else.
    if (!iscluttype(record[0]) && !typedepthtable(record[0])) return fail("a record of an unknown kind in its chain");
    if (iscluttype(record[0]) && clutentrybytes(record) > static_cast<int64_t>(bound) - at - 16)
      return fail("palette entries run past the end of the file");
    const int32_t next = shapenext(record);
    if (next == 0) break;
    at += next;
    // Links are signed and count from the current record, so a chain may run backwards. The next
    // header must lie wholly inside the file before the loop reads it.
    if (at < 0 || at + 16 > static_cast<int64_t>(bound)) return fail("record chain leaves the file");
  }
  return 1;
}

int checkshapefile(const void* file, size_t length, const char** error) {
  auto fail = [&](const char* text) {
    if (error) *error = text;
    return 0;
  };
  const auto* base = static_cast<const uint8_t*>(file);
  if (!base || length < 16) return fail("file shorter than its header");
  const uint32_t declared = shaperead32(base + 4);
  if (declared > length) return fail("size field larger than the file");
  // A size field under 16 cannot even cover the header, so the real length is used instead.
  // Otherwise bytes beyond the declared size do not count as part of the file.
  const size_t bound = declared >= 16 ? declared : length;
  const uint32_t count = shaperead32(base + 8);
  // Dividing the space avoids an overflowing 8 * count: 4096 bytes leave room for (4096 - 16) / 8
  // = 510 entries at most.
  if (count > (bound - 16) / 8) return fail("directory larger than the file");
  bool picture = false;
  for (uint32_t i = 0; i < count; ++i) {
    const char* fault = nullptr;
    const uint32_t offset = shaperead32(base + 16 + 8 * i + 4);
    if (!checkshapeentry(base, offset, bound, &fault)) return fail(fault);
    picture = picture || !iscluttype(base[offset]);
  }
  // Palettes alone (a picture's type byte turned into a palette's) leave nothing to draw.
  if (!picture) return fail("it holds no picture");
  return 1;
}

uint32_t shapecount(const void* file) { return shaperead32(static_cast<const uint8_t*>(file) + 8); }

uint8_t* locateshapenum(const void* file, int32_t index) {
  auto* base = const_cast<uint8_t*>(static_cast<const uint8_t*>(file));
  // The cast turns a negative index into a huge one, so one comparison rejects both ends.
  if (static_cast<uint32_t>(index) >= shapecount(file)) return nullptr;
  return base + shaperead32(base + 16 + 8 * static_cast<uint32_t>(index) + 4);
}

uint32_t shapenamenum(const void* file, int32_t index, uint32_t* name) {
  const auto* base = static_cast<const uint8_t*>(file);
  uint32_t value = 0;
  // An index outside the directory leaves the name 0.
  if (static_cast<uint32_t>(index) < shapecount(file)) value = shaperead32(base + 16 + 8 * static_cast<uint32_t>(index));
  if (name) *name = value;
  return value;
}

uint8_t* findshape(const void* file, const void* name) {
  auto* base = const_cast<uint8_t*>(static_cast<const uint8_t*>(file));
  uint8_t wanted[4];
  std::memcpy(wanted, name, 4);
  // Runs from the last entry to the first, so of two entries with the same name the later one is
  // found. The loop form also copes with an empty directory.
  for (uint32_t i = shapecount(file); i-- > 0;) {
    const uint8_t* entry = base + 16 + 8 * i;
    if (std::memcmp(entry, wanted, 4) == 0) return base + shaperead32(entry + 4);
  }
  return nullptr;
}

uint8_t* locateshape(const void* file, const void* name) {
  uint8_t* shape = findshape(file, name);
  // A miss is reported only while abortonerror is set, so callers must be ready for null. The
  // %-4.4s format stops at four characters because a name needs no terminator.
  if (!shape && abortonerror) {
    const void* block = findmemblock(file);
    const char* blockname = block ? memblockname(block) : nullptr;
    ABORTCONTEXT(R"(cmn\locatshp)", "locateshape");
    abortmessage("locateshape - '%-4.4s' SHAPE NOT FOUND IN '%s'\n", static_cast<const char*>(name),
                 blockname ? blockname : "");
  }
  return shape;
}

uint8_t* getshapeclut(const uint8_t* shape) {
  if (!shape) return nullptr;
  auto* record = const_cast<uint8_t*>(shape);
  // The shape itself is tested first, so a palette passed in comes straight back. A chain that
  // ends without a palette gives null.
  for (int step = 0; step <= kMaxChain; ++step) {
    if (iscluttype(record[0])) return record;
    if (!typedepthtable(record[0]) && abortonerror) {
      ABORTCONTEXT(R"(win\shpclut)", "getshapeclut");
      abortmessage("getshapeclut - INVALID SHAPE TYPE ($%02x)\n", record[0]);
    }
    const int32_t next = shapenext(record);
    if (next == 0) return nullptr;
    record += next;
  }
  if (abortonerror) {
    ABORTCONTEXT(R"(win\shpclut)", "getshapeclut");
    abortmessage("getshapeclut - RECORD CHAIN TOO LONG ($%02x)\n", shape[0]);
  }
  return nullptr;
}

int32_t shaperowbytes(const uint8_t* shape) {
  if ((shape[0] & kShapePacked) && abortonerror) {
    ABORTCONTEXT(R"(cmn\shpbytes)", "shaperowbytes");
    abortmessage("shaperowbytes - PACKED SHAPES NOT SUPPORTED. PACKTYPE %02x\n", shape[0]);
  }
  // The packed bit does not affect the row length, so with abortonerror clear a packed type gets
  // that of its unpacked form.
  return shapetyperowbytes(shape[0], shapewidth(shape));
}

int32_t shapesize(const uint8_t* shape) {
  if (shape[0] & kShapePacked) {
    const uint32_t size = getunpacksize(shape + 16);
    if (!size) {
      if (abortonerror) {
        ABORTCONTEXT(R"(cmn\shpsize)", "shapesize");
        abortmessage("shapesize - UNABLE TO DETERMINE SIZE OF PACKED SHAPE DATA.\nFIRST LONG OF SHAPE DATA IS %lx\n",
                     static_cast<unsigned long>((shape[16] << 24) | (shape[17] << 16) | (shape[18] << 8) | shape[19]));
      }
      return 0;
    }
    return static_cast<int32_t>(size) + 16;
  }
  const int64_t bytes = static_cast<int64_t>(shapeheight(shape)) * shapetyperowbytes(shape[0], shapewidth(shape));
  // A picture without pixels counts as 0, not 16. Ten by four at 16 bits gives 20 * 4 + 16 = 96;
  // records linked to the shape are not included.
  return bytes ? static_cast<int32_t>(bytes + 16) : 0;
}

uint8_t* createshapeadr(int32_t width, int32_t height, int depth, uint32_t memclass) {
  // Kept as asked for the messages and the block name, because depth 0 is replaced by the
  // display's depth, or by 8 if that is 0 too.
  const int requested = depth;
  if (depth == 0) depth = gfxstate().depth ? gfxstate().depth : 8;
  // These limits also keep the byte count within an int: 16384 x 8192 at 32 bits needs 536870912 +
  // 16.
  if (width < 0 || width > 16384 || height < 0 || height > 8192) {
    if (abortonerror) {
      ABORTCONTEXT(R"(cmn\creates)", "createshapeadr");
      abortmessage("createshape - INVALID SHAPE DIMENSIONS\nrequested: %dx%dx%d maximum: %dx%d\n", width, height,
                   requested, 16384, 8192);
    }
    return nullptr;
  }
  const uint8_t type = depthshapetype(depth);
  if (!type) {
    if (abortonerror) {
      ABORTCONTEXT(R"(cmn\creates)", "createshapeadr");
      abortmessage("createshape - INVALID DEPTH\nrequested: %dx%dx%d BPP MUST BE 1,4,8,15,16,24,OR 32\n", width,
                   height, requested);
    }
    return nullptr;
  }
  const int64_t rowbytes = shapetyperowbytes(type, width);
  const int bytes = static_cast<int>(16 + rowbytes * height);
  char name[48];
  std::snprintf(name, sizeof name, "SHP%dx%dx%d", width, height, requested);
  void* block = nullptr;
  {
    // The inner scope ends AbortQuiet right after the reservation, before the out-of-memory report
    // below.
    AbortQuiet quiet;
    block = reservememadr(name, bytes, memclass);
  }
  if (!block) {
    ++shapeallocfailures;
    if (abortonerror) {
      ABORTCONTEXT(R"(cmn\creates)", "createshapeadr");
      abortmessage("createshapeadr - OUT OF MEMORY\nrequested: %dx%dx%d bytes: %d available: %d\n", width, height,
                   requested, bytes, largestmem(static_cast<int>(memclass & MB_CLASSMASK)));
    }
    return nullptr;
  }
  auto* shape = static_cast<uint8_t*>(block);
  // Only the header is cleared. The pixels stay as reservememadr left them, so a caller that needs
  // them blank must clear them.
  std::memset(shape, 0, 16);
  shape[0] = type;
  shapewrite16(shape + 4, static_cast<uint32_t>(width));
  shapewrite16(shape + 6, static_cast<uint32_t>(height));
  return shape;
}
