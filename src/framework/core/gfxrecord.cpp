/*
 * Turns shape pictures into graphic records that own their pixels, and manages the locking,
 * unpacking and freeing of those pixels. The loaders check a picture's sizes against the bytes at
 * hand, then copy it with its palette into one block whose chain offset leads to the palette. A
 * record must be locked before its shape and palette pointers mean anything, and GfxLock takes the
 * unpacked copy when there is one. GfxUnpackToCache does the decompression both for records that
 * keep an unpacked copy and for draws that borrow a shared block.
 */
#include "framework/core/gfxrecord.h"

#include <cstring>

#include "framework/core/errors.h"
#include "framework/core/services.h"
#include "platformlib/bigfile/bigfile.h"
#include "platformlib/core/byteorder.h"
#include "platformlib/core/memclass.h"
#include "platformlib/shapes/shapes.h"

// Counts blocks allocated by GfxUnpackToCache, including one freed again because its data did not
// decompress; reusing a large enough block does not count.
int32_t GfxUnpackAllocations = 0;

namespace {


// Bytes of one stored row of an unpacked shape.
int64_t PixelBytes(const uint8_t* shape) {
  // The whole picture's pixels, header excluded. The product is taken in 64 bits so that large
  // sizes in a damaged header do not wrap before the callers compare them.
  return static_cast<int64_t>(shapeheight(shape)) * shaperowbytes(shape);
}

// The picture's size, centre and stored position from its header.
void TakeHeaderFields(GraphicRecord* record, const uint8_t* shape) {
  record->width = shapewidth(shape);
  record->height = shapeheight(shape);
  record->hotx = shapecentrex(shape);
  record->hoty = shapecentrey(shape);
  record->posx = shapeposx(shape);
  record->posy = shapeposy(shape);
}

// The first palette record in the shape's chain, when it lies inside `extent` bytes from the header.
const uint8_t* ChainedPalette(const uint8_t* shape, size_t extent) {
  const int32_t next = shapenext(shape);
  // The offset counts from this shape's own header. It must clear that header and leave room for a
  // full record header, because the next test reads the type and count from there.
  if (next < kShapeHeader || static_cast<size_t>(next) + kShapeHeader > extent) return nullptr;
  const uint8_t* record = shape + next;
  if (!iscluttype(record[0]) || static_cast<size_t>(next) + GfxPaletteBytes(record) > extent) return nullptr;
  return record;
}

// The bytes a packed picture occupies from its header, or 0 when its layout does not tell.
size_t PackedPictureBytes(const uint8_t* shape, size_t rest) {
  const uint8_t* block = shape + kShapeHeader;
  // The five bytes are the two mark bytes and the three length bytes read below.
  if (rest < kShapeHeader + 5) return 0;
  // Blocks that carry their own packed length.
  if (block[1] == PACK_MARK && (block[0] & 1) && (block[0] & 0xFE) != PACK_RUN) {
    // The length is stored high byte first: 00 12 34 gives 0x1234 = 4660 bytes after the header. A
    // length running past the data gives 0.
    const size_t bytes = kShapeHeader + ReadBE24(block + 2);
    return bytes <= rest ? bytes : 0;
  }
  const int32_t next = shapenext(shape);
  // With no attached record nothing marks the end, so all that is left of the data is taken as the
  // picture.
  if (next == 0) return rest;
  // An attached record right behind the data bounds it too.
  if (next > kShapeHeader && static_cast<size_t>(next) <= rest) return static_cast<size_t>(next);
  return 0;
}

}  // namespace

int32_t GfxPaletteBytes(const uint8_t* record) {
  // A palette record keeps its number of entries where a picture keeps its width.
  const int32_t count = shapewidth(record);
  switch (record[0]) {
    case 0x22: case 0x24: return kShapeHeader + 3 * count;
    // This type has a fixed size whatever its count says; the others grow with it, so 256 entries
    // take 768, 512 or 1024 bytes after the header.
    case 0x23: return kShapeHeader + 512;
    case 0x29: case 0x2D: return kShapeHeader + 2 * count;
    default: return kShapeHeader + 4 * count;
  }
}

const char* const kUnpackCacheTag = "golferCache";

// `*cache` goes in as a block to reuse, or 0, and comes out as the block used. If a new one was
// needed the old block is still the caller's to free. On failure `*cache` keeps its value, though
// a reused block may already have been written over.
int GfxUnpackToCache(const uint8_t* shape, size_t extent, MemHandle* cache, uint16_t memflags, const char* tag) {
  if (!shape || extent < kShapeHeader + 2 || !(shape[0] & kShapePacked)) return ERR_UNKNOWN;
  const uint8_t* palette = ChainedPalette(shape, extent);
  const int32_t next = shapenext(shape);
  const int32_t paletteBytes = palette ? GfxPaletteBytes(palette) : 0;
  // Stops the packed data at the attached record when there is one, so that palette bytes are not
  // handed to the decompressor.
  const size_t packed = (next > kShapeHeader && static_cast<size_t>(next) <= extent ? static_cast<size_t>(next) : extent) -
                        kShapeHeader;
  const uint32_t unpacked = getunpacksizen(shape + kShapeHeader, packed);
  // The rows the header promises must all be there, or a draw would read past the block.
  uint8_t plain[kShapeHeader];
  std::memcpy(plain, shape, kShapeHeader);
  // Done on a copy of the header, as the source is read only; the unpacked block must not be
  // marked as packed or GfxDraw would try to unpack it again.
  plain[0] &= 0x7F;
  if (!unpacked || !shapetypedepth(plain[0]) || PixelBytes(plain) > unpacked) return ERR_UNKNOWN;
  // The block is laid out as header, pixels, palette.
  const size_t needed = kShapeHeader + static_cast<size_t>(unpacked) + static_cast<size_t>(paletteBytes);
  MemHandle handle = *cache;
  bool made = false;
  if (!handle || MemHandleSize(handle) < needed) {
    handle = MemAllocHandle(needed, memflags, tag, __LINE__);
    if (!handle) return ERR_MEMORYFULL;
    made = true;
    ++GfxUnpackAllocations;
  }
  auto* out = static_cast<uint8_t*>(MemLock(handle));
  if (!out) {
    // Only a block made in this call is freed; one passed in still belongs to the caller.
    if (made) MemFreeHandle(handle);
    return ERR_BADHANDLE;
  }
  std::memcpy(out, plain, kShapeHeader);
  const uint32_t got = decompressn(shape + kShapeHeader, packed, out + kShapeHeader, unpacked);
  // A short result would leave old bytes of the block showing as pixels, so it counts as damage.
  if (got != unpacked) {
    MemUnlock(handle);
    if (made) MemFreeHandle(handle);
    return ERR_UNKNOWN;
  }
  if (palette) {
    std::memcpy(out + kShapeHeader + unpacked, palette, static_cast<size_t>(paletteBytes));
    // The copied header still holds the offset from the packed layout. The palette now sits right
    // behind the unpacked pixels, and ChainedPalette finds it by this value.
    shapesetnext(out, static_cast<int32_t>(kShapeHeader + unpacked));
  } else {
    shapesetnext(out, 0);
  }
  MemUnlock(handle);
  *cache = handle;
  return ERR_NONE;
}

// The record is reset without freeing what it held, so it must come in empty or after GfxFree. It
// ends up with its own copy, and the file's block is released on every way out.
int GfxLoad(GraphicRecord* record, PathRecord* folder, const char* name, uint32_t flags, uint16_t memflags) {
  *record = GraphicRecord{};
  const MemHandle file = Svc().scene->LoadShapeFile(folder, name);
  if (!file) return ERR_FILENOTFOUND;
  auto* base = static_cast<uint8_t*>(MemLock(file));
  if (!base) {
    MemFreeHandle(file);
    return ERR_BADHANDLE;
  }
  auto finish = [&](int status) {
    MemUnlock(file);
    MemFreeHandle(file);
    return status;
  };
  const size_t size = MemHandleSize(file);
  {
    AbortQuiet quiet;
    // findshape is given no size, so the directory has to be checked against the block's size
    // before anything is looked up in it.
    if (!checkshapefile(base, size)) return finish(ERR_FILENOTFOUND);
  }
  const uint8_t* picture = findshape(base, "grfx");
  if (!picture) return finish(ERR_UNKNOWN);
  return finish(GfxLoadPicture(record, base, size, picture, flags, memflags));
}

int GfxLoadPicture(GraphicRecord* record, const uint8_t* base, size_t size, const uint8_t* picture, uint32_t flags,
                   uint16_t memflags) {
  *record = GraphicRecord{};
  if (!base || !picture || picture < base || picture >= base + size) return ERR_UNKNOWN;
  // A picture of a kind no draw routine takes (a damaged type byte) is refused here, not met by the draw's abort.
  if (shapetypeindex(static_cast<uint8_t>(picture[0] & ~kShapePacked)) < 0) return ERR_DEPTHNOTSUPPORTED;
  // Set early, so each failure further down resets the record; otherwise a draw would take it for
  // a loaded picture.
  record->type = 1;
  record->depth = static_cast<uint16_t>(shapetypedepth(picture[0]));
  const size_t rest = size - static_cast<size_t>(picture - base);
  const bool packed = picture[0] & kShapePacked;

  // The palette: "!pal" for an 8-bit picture, else one attached to the picture itself.
  const uint8_t* palette = nullptr;
  // An 8-bit picture prefers the file's named palette and falls back on its own attached one.
  // Deeper pictures get none.
  if (record->depth == 8) {
    const uint8_t* named = findshape(base, "!pal");
    if (named && iscluttype(named[0])) palette = named;
  }
  if (!palette && record->depth <= 8) palette = ChainedPalette(picture, rest);
  const size_t paletteBytes = palette ? static_cast<size_t>(GfxPaletteBytes(palette)) : 0;

  size_t pictureBytes;
  if (packed) {
    pictureBytes = PackedPictureBytes(picture, rest);
    if (!pictureBytes) {
      ShowErrorBox(ERR_DEPTHNOTSUPPORTED, false);
      *record = GraphicRecord{};
      return ERR_DEPTHNOTSUPPORTED;
    }
  } else {
    pictureBytes = kShapeHeader + static_cast<size_t>(PixelBytes(picture));
    // Checked before the copy below, which would otherwise read past the end of the file's block.
    if (pictureBytes > rest) {
      *record = GraphicRecord{};
      return ERR_UNKNOWN;
    }
  }

  const MemHandle pixels = MemAllocHandle(pictureBytes + paletteBytes, memflags);
  if (!pixels) {
    *record = GraphicRecord{};
    return ERR_MEMORYFULL;
  }
  auto* copy = static_cast<uint8_t*>(MemLock(pixels));
  if (!copy) {
    MemFreeHandle(pixels);
    *record = GraphicRecord{};
    return ERR_BADHANDLE;
  }
  std::memcpy(copy, picture, pictureBytes);
  if (palette) std::memcpy(copy + pictureBytes, palette, paletteBytes);
  // The source offset pointed into the file's layout; in the copy the palette follows the picture
  // directly, or there is none.
  shapesetnext(copy, palette ? static_cast<int32_t>(pictureBytes) : 0);
  uint16_t position = shaperead16(copy + 12);
  if (position & 0x4000) {
    record->headerflags = 1;
    // Moves the flag from bit 0x4000 to 0x8000 and keeps the rest, so 0x4012 is stored as 0x8012.
    // The header fields are read only after this.
    position = static_cast<uint16_t>((position & ~0x4000) | 0x8000);
    shapewrite16(copy + 12, position);
  }
  TakeHeaderFields(record, copy);
  MemUnlock(pixels);
  record->pixelHandle = pixels;
  record->storage = packed ? 4 : 0;

  if (packed && (flags & kGfxUnpackNow)) {
    const int status = GfxUnpack(record, memflags);
    // GfxUnpack also succeeds without making a copy when the pixels are not packed, so the handle
    // is tested as well as the status.
    if (status != ERR_NONE || !record->unpackHandle) {
      GfxFree(record);
      *record = GraphicRecord{};
      return status != ERR_NONE ? status : ERR_UNKNOWN;
    }
    MemFreeHandle(record->pixelHandle);
    // The unpacked block takes over as the record's pixels. unpackHandle is cleared so that
    // GfxFree does not release the same block twice.
    record->pixelHandle = record->unpackHandle;
    record->unpackHandle = 0;
    record->storage = 0;
  }
  return ERR_NONE;
}

int GfxLoadDecodedFrame(GraphicRecord* record, const uint8_t* frame, size_t bytes, uint16_t memflags) {
  *record = GraphicRecord{};
  if (!frame || bytes < kShapeHeader || (frame[0] & kShapePacked) || !shapetypedepth(frame[0])) return ERR_UNKNOWN;
  const int64_t pixels = PixelBytes(frame);
  // Subtracting on the right cannot wrap, since `bytes` was found to be at least a header long.
  if (pixels <= 0 || static_cast<uint64_t>(pixels) > bytes - kShapeHeader) return ERR_UNKNOWN;
  const size_t pictureBytes = kShapeHeader + static_cast<size_t>(pixels);
  const uint8_t* palette = ChainedPalette(frame, bytes);
  // With a palette, everything up to its end is copied, any gap included, so the frame's chain
  // offset stays right without being rewritten.
  const size_t total = palette ? static_cast<size_t>(palette - frame) + GfxPaletteBytes(palette) : pictureBytes;
  const MemHandle handle = MemAllocHandle(total, memflags);
  if (!handle) return ERR_MEMORYFULL;
  auto* copy = static_cast<uint8_t*>(MemLock(handle));
  if (!copy) {
    MemFreeHandle(handle);
    return ERR_BADHANDLE;
  }
  std::memcpy(copy, frame, total);
  record->type = 1;
  record->depth = static_cast<uint16_t>(shapetypedepth(copy[0]));
  // The decoder moved a transparent frame's flag to the bit the drawing keys on.
  record->headerflags = (shaperead16(copy + 12) & 0x8000) ? 1 : 0;
  TakeHeaderFields(record, copy);
  MemUnlock(handle);
  record->pixelHandle = handle;
  record->storage = 0;
  return ERR_NONE;
}

void GfxFree(GraphicRecord* record) {
  if (!record) return;
  // The lock goes first because GfxUnlock still needs the handles that are released below.
  if (record->lockedHandle) GfxUnlock(record);
  auto release = [](MemHandle& handle) {
    if (handle) MemFreeHandle(handle);
    handle = 0;
  };
  release(record->pixelHandle);
  release(record->extra[0]);
  release(record->extra[1]);
  release(record->paletteHandle);
  // A block marked cacheOwned is only forgotten here, not freed. Handles are zeroed as they go, so
  // a second call finds nothing to release.
  if (!record->cacheOwned) release(record->unpackHandle);
  record->unpackHandle = 0;
  record->cacheOwned = 0;
}

void GfxFreeAndDelete(GraphicRecord** record) {
  if (!record || !*record) return;
  GfxFree(*record);
  // The record must have come from new; one on the stack or inside another object takes GfxFree
  // instead.
  delete *record;
  *record = nullptr;
}

int GfxLock(GraphicRecord* record) {
  // Locks are not counted: a second call changes nothing, and one GfxUnlock ends them all.
  if (record->lockedHandle) return ERR_NONE;
  const MemHandle handle = record->unpackHandle ? record->unpackHandle : record->pixelHandle;
  if (!handle) return ERR_BADHANDLE;
  auto* shape = static_cast<uint8_t*>(MemLock(handle));
  if (!shape) return ERR_BADHANDLE;
  record->shape = shape;
  record->lockedHandle = handle;
  record->palette = nullptr;
  if (record->depth <= 8) {
    // A palette in the pixel block wins over the separate one, which is locked only when it is
    // needed.
    if (const uint8_t* own = ChainedPalette(shape, MemHandleSize(handle)))
      record->palette = const_cast<uint8_t*>(own);
    else if (record->paletteHandle)
      record->palette = static_cast<uint8_t*>(MemLock(record->paletteHandle));
  }
  return ERR_NONE;
}

void GfxUnlock(GraphicRecord* record) {
  if (!record->lockedHandle) return;
  const size_t size = MemHandleSize(record->lockedHandle);
  // A palette inside the pixel block shares that block's lock, so only one from paletteHandle is
  // unlocked by itself. This must be worked out while the shape pointer is still set.
  const bool embedded = record->palette && record->palette >= record->shape && record->palette < record->shape + size;
  if (record->palette && !embedded && record->paletteHandle) MemUnlock(record->paletteHandle);
  MemUnlock(record->lockedHandle);
  record->lockedHandle = 0;
  record->shape = nullptr;
  record->palette = nullptr;
}

int GfxUnpack(GraphicRecord* record, uint16_t memflags) {
  if (!record->pixelHandle) return ERR_BADHANDLE;
  auto* shape = static_cast<uint8_t*>(MemLock(record->pixelHandle));
  if (!shape) return ERR_BADHANDLE;
  if (!(shape[0] & kShapePacked)) {
    MemUnlock(record->pixelHandle);
    return ERR_NONE;
  }
  MemHandle copy = 0;
  // Starting from a handle of 0 makes GfxUnpackToCache allocate a new block, which the record then
  // owns.
  const int status = GfxUnpackToCache(shape, MemHandleSize(record->pixelHandle), &copy, memflags);
  MemUnlock(record->pixelHandle);
  if (status == ERR_MEMORYFULL || status == ERR_BADHANDLE) return status;
  if (status != ERR_NONE) return ERR_BADHANDLE;  // damaged pixels cannot be drawn either
  record->unpackHandle = copy;
  record->cacheOwned = 0;
  return ERR_NONE;
}

void GfxFreePixels(GraphicRecord* record) {
  // A lock on the unpacked copy is left alone, and the record can still be drawn from that copy
  // once its packed pixels are gone.
  if (record->lockedHandle == record->pixelHandle) GfxUnlock(record);
  if (record->pixelHandle) MemFreeHandle(record->pixelHandle);
  record->pixelHandle = 0;
}
