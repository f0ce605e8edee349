#include "framework/core/shapemovie.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "framework/core/bigfileio.h"
#include "framework/core/filetrouble.h"
#include "framework/core/services.h"
#include "platformlib/bigfile/bigfile.h"
#include "platformlib/shapes/shapes.h"

bool ShapeEntryIsImage(const uint8_t* entry) {
  if (!entry) return false;
  const uint8_t type = entry[0] & 0x7F;
  return !iscluttype(type) && shapetypedepth(type) > 0 && shapewidth(entry) > 0 && shapeheight(entry) > 0;
}

TShapeMovie::~TShapeMovie() { TShapeMovie::Close(); }

void TShapeMovie::Close() {
  if (data_) {
    if (locked_) MemUnlock(data_);
    MemFreeHandle(data_);
  }
  data_ = 0;
  locked_ = nullptr;
  bytes_ = 0;
  frameCount = 0;
  entryCount = 0;
}

int TShapeMovie::Open(PathRecord* folder, const char* archive, const char* name) {
  Close();
  const int opened = archive ? BigFileOpenArchive(folder, archive, nullptr) : -1;
  if (opened == 0) NoteArchiveDamage();
  const MemHandle h = name ? BigFileLoadToHandle(folder, name, 0) : 0;
  if (opened == 0) BigFileCloseArchive();
  // An archive that is there but does not open is damaged; what it holds is missing with it.
  if (archive && opened != 0) NoteArchiveNotOpened(folder, archive);
  // The picture's own file: the archive's entry, or the file in the folder.
  char path[MAX_PATH] = {};
  if (folder) PathJoin(folder, archive && opened == 0 ? archive : name, path, sizeof path);
  if (!h) {
    const std::string unreadable = archive && opened == 0 ? std::string() : UnreadableFileReason(path);
    if (!unreadable.empty()) NoteDamagedFile(std::string("The picture ") + path, unreadable, "it is not shown");
    return kCannotLoad;
  }
  const char* why = nullptr;
  const int result = OpenHandle(h, &why);
  if (result == kDamaged)
    NoteDamagedFile(std::string("The picture ") + (archive && opened == 0 ? name + std::string(" in ") : "") + path,
                    why ? why : "not a picture", "it is not shown");
  return result;
}

int TShapeMovie::OpenHandle(MemHandle file, const char** why) {
  Close();
  if (!file) return kCannotLoad;
  data_ = file;
  locked_ = static_cast<const uint8_t*>(MemLock(file));
  if (!locked_) {
    Close();
    return kCannotLock;
  }
  bytes_ = MemHandleSize(file);
  if (checkshapefile(locked_, bytes_, why) != 1) {
    Close();
    return kDamaged;
  }
  const uint32_t entries = shapecount(locked_);
  int32_t frames = 0;
  for (uint32_t i = 0; i < entries; ++i)
    if (ShapeEntryIsImage(locateshapenum(locked_, static_cast<int32_t>(i)))) ++frames;
  entryCount = static_cast<uint16_t>(entries);
  frameCount = frames;
  frameTiming = 0xF0000;
  return kOk;
}

int TShapeMovie::EnsureEntryLoaded(int32_t index) {
  return locked_ && static_cast<uint32_t>(index) < entryCount ? kOk : kNoFile;
}

const uint8_t* TShapeMovie::PresentEntry(int32_t index, int* error) {
  *error = EnsureEntryLoaded(index);
  return *error == kOk ? locateshapenum(locked_, index) : nullptr;
}

const uint8_t* TShapeMovie::FrameRef(int32_t n, int* error) {
  const auto fail = [&](int code) -> const uint8_t* {
    if (error) *error = code;
    return nullptr;
  };
  if (!locked_ || frameCount <= 0) return fail(kNoFile);
  if (n > frameCount) n = frameCount;
  if (n < 1) n = 1;
  // Three layouts: frames and palettes alternating, one shared palette besides the frames, or frames only.
  int32_t index;
  if (entryCount == 2 * frameCount) index = 2 * n - 1;
  else if (entryCount == frameCount + 1) index = n;
  else if (entryCount == frameCount) index = n - 1;
  else return fail(kNoFile);
  int code = kOk;
  const uint8_t* entry = PresentEntry(index, &code);
  if (code != kOk) return fail(code);
  // In the alternating and shared-palette layouts the frames follow their palettes; a file that keeps its
  // palette last still finds its frames.
  if (!ShapeEntryIsImage(entry) && entryCount == frameCount + 1) {
    entry = PresentEntry(n - 1, &code);
    if (code != kOk) return fail(code);
  }
  if (!ShapeEntryIsImage(entry)) return fail(kNotAnImage);
  // An 8-bit frame without its own palette draws with the file's "!pal".
  for (uint32_t i = 0; i < entryCount; ++i) {
    uint32_t name = 0;
    if (shapenamenum(locked_, static_cast<int32_t>(i), &name) == 0 || std::memcmp(&name, "!pal", 4) != 0) continue;
    if ((code = EnsureEntryLoaded(static_cast<int32_t>(i))) != kOk) return fail(code);
    break;
  }
  if (error) *error = kOk;
  return entry;
}

// ---- frames as records ----------------------------------------------------------------------------------------------

void ShapeFrameRecord::Clear() {
  if (buffer) MemFree(buffer);
  buffer = nullptr;
  bufferBytes = 0;
  entry = palette = nullptr;
  present = 0;
}

namespace {

// The frame's palette: its own attached record, else the file's "!pal" entry (null: none).
const uint8_t* FramePalette(const uint8_t* file, uint32_t entries, const uint8_t* frame) {
  if (shapenext(frame) != 0) return frame + shapenext(frame);
  for (uint32_t i = 0; i < entries; ++i) {
    uint32_t name = 0;
    if (shapenamenum(file, static_cast<int32_t>(i), &name) != 0 && std::memcmp(&name, "!pal", 4) == 0)
      return locateshapenum(file, static_cast<int32_t>(i));
  }
  return nullptr;
}

void FillFrameFields(const uint8_t* e, ShapeFrameRecord* r) {
  r->width = shapewidth(e), r->height = shapeheight(e);
  r->xCentre = shapecentrex(e), r->yCentre = shapecentrey(e);
  r->xPosition = shaperead16(e + 12) & 0x0FFF, r->yPosition = shaperead16(e + 14) & 0x0FFF;
  r->bitsPerPixel = static_cast<int16_t>(shapetypedepth(e[0]));
  r->transparent = (e[13] & 0x40) ? 1 : 0;
  r->present = 1;
}

// A palette record's bytes: its header and its colours, by its count (256 for the fixed 15-bit table) and its
// entries' size. The header's height is not the row count here: records are written with 0 or 1 there.
size_t PaletteBytes(const uint8_t* palette) {
  const uint8_t type = palette[0];
  const size_t entries = type == 0x23 ? 256 : static_cast<size_t>(std::clamp(shapewidth(palette), 0, 256));
  const size_t entry = type == 0x22 || type == 0x24 ? 3 : type == 0x23 || type == 0x29 || type == 0x2D ? 2 : 4;
  return kShapeHeader + entries * entry;
}

// A palette flagged for the display (bit 7 of header byte 13) is turned into the display's own 16-bit colours
// while the display runs in software, so each draw of the frame copies colours instead of converting them.
bool ConvertsPalette(const uint8_t* palette) {
  return palette && (palette[13] & 0x80) && !Facts().hardwareDisplay;
}
int32_t ConvertedEntries(const uint8_t* palette) { return std::clamp(shapewidth(palette), 0, 256); }
size_t ConvertedPaletteBytes(const uint8_t* palette) { return kShapeHeader + 2 * ConvertedEntries(palette); }

// Writes the straight 16-bit record (type 0x29) of `palette` at `out`; its flag is cleared, being done.
void WriteConvertedPalette(const uint8_t* palette, uint8_t* out) {
  uint16_t colours[256] = {};
  getclut16ptr(palette, colours);
  std::memcpy(out, palette, kShapeHeader);
  out[0] = 0x29;
  out[13] = static_cast<uint8_t>(out[13] & ~0x80);
  shapesetnext(out, 0);
  const int32_t n = ConvertedEntries(palette);
  shapewrite16(out + 4, static_cast<uint32_t>(n));
  for (int32_t i = 0; i < n; ++i) shapewrite16(out + kShapeHeader + 2 * i, colours[i]);
}

}  // namespace

int TShapeMovie::DecodeFrameRef(int32_t n, ShapeFrameRecord* record) {
  int code = kOk;
  const uint8_t* e = FrameRef(n, &code);
  if (!e) return code;
  record->Clear();
  FillFrameFields(e, record);
  record->packMode = (e[0] & kShapePacked) ? 4 : 0;
  record->entry = e;
  record->palette = shapetypedepth(e[0]) == 8 ? FramePalette(locked_, entryCount, e) : nullptr;
  return kOk;
}

int TShapeMovie::DecodeFrame(int32_t n, ShapeFrameRecord* record, bool reuse) {
  if (!reuse || !record->buffer) record->Clear();
  int code = kOk;
  const uint8_t* e = FrameRef(n, &code);
  if (!e) return code;
  const uint8_t* palette = shapetypedepth(e[0]) == 8 ? FramePalette(locked_, entryCount, e) : nullptr;
  const bool packed = (e[0] & kShapePacked) != 0;
  const size_t available = LoadedBytes() > static_cast<size_t>(e - locked_) ? LoadedBytes() - (e - locked_) : 0;
  size_t pixelBytes = 0;
  if (packed) {
    pixelBytes = available > kShapeHeader ? getunpacksizen(e + kShapeHeader, available - kShapeHeader) : 0;
  } else {
    const int32_t size = shapesize(e);
    pixelBytes = size > kShapeHeader ? static_cast<size_t>(size - kShapeHeader) : 0;
    if (kShapeHeader + pixelBytes > available) pixelBytes = 0;
  }
  if (pixelBytes == 0) return kNotAnImage;
  // A palette pointed at from a damaged header may lie outside what was read or be no palette: the frame is
  // refused, not read past.
  if (palette && (palette < locked_ || static_cast<size_t>(palette - locked_) + kShapeHeader > LoadedBytes() ||
                  !iscluttype(palette[0]) ||
                  static_cast<size_t>(palette - locked_) + PaletteBytes(palette) > LoadedBytes()))
    return kNotAnImage;
  const bool convert = ConvertsPalette(palette);
  const size_t paletteBytes = !palette ? 0 : convert ? ConvertedPaletteBytes(palette) : PaletteBytes(palette);
  const size_t total = kShapeHeader + pixelBytes + paletteBytes;
  if (record->bufferBytes < total) {
    record->Clear();
    record->buffer = static_cast<uint8_t*>(MemAlloc(total, 0, "shpfrDec", __LINE__));
    if (!record->buffer) return kNoMemory;
    record->bufferBytes = total;
  }
  uint8_t* out = record->buffer;
  std::memcpy(out, e, kShapeHeader);
  if (packed) {
    if (decompressn(e + kShapeHeader, available - kShapeHeader, out + kShapeHeader, pixelBytes) != pixelBytes) {
      record->Clear();
      return kNotAnImage;
    }
    out[0] = static_cast<uint8_t>(e[0] & ~kShapePacked);
  } else {
    std::memcpy(out + kShapeHeader, e + kShapeHeader, pixelBytes);
  }
  shapesetnext(out, 0);
  if (palette) {
    if (convert) WriteConvertedPalette(palette, out + kShapeHeader + pixelBytes);
    else std::memcpy(out + kShapeHeader + pixelBytes, palette, paletteBytes);
    shapesetnext(out + kShapeHeader + pixelBytes, 0);
    shapesetnext(out, static_cast<int32_t>(kShapeHeader + pixelBytes));
  }
  FillFrameFields(e, record);
  // The copy says transparent through the record: its header's flag moves to the bit the drawing keys on.
  if (record->transparent) out[13] = static_cast<uint8_t>((out[13] & ~0x40) | 0x80);
  record->packMode = 0;
  record->entry = out;
  record->palette = palette ? out + kShapeHeader + pixelBytes : nullptr;
  return kOk;
}

// ---- the streamed movie -------------------------------------------------------------------------------------------

TStreamedShapeMove::~TStreamedShapeMove() { TStreamedShapeMove::Close(); }

void TStreamedShapeMove::Close() {
  if (file_) CloseHandle(file_);
  file_ = nullptr;
  source_ = nullptr;
  buffer_ = {};
  fileSize_ = loaded_ = 0;
  reads_ = 0;
  path_.clear();
  locked_ = nullptr;
  frameCount = 0;
  entryCount = 0;
}

int TStreamedShapeMove::Open(PathRecord* folder, const char* archive, const char* name) {
  Close();
  TShapeMovie::Close();
  HANDLE h = nullptr;
  char path[MAX_PATH] = {};
  if (archive || !name || !PathJoin(folder, name, path, sizeof path)) return kCannotLoad;
  // A movie that is there but will not open, or does not hold together, is named; a missing one is not.
  if (::FileOpen(folder, name, 0, &h) != 0 || !h || h == INVALID_HANDLE_VALUE) {
    if (const std::string why = UnreadableFileReason(path); !why.empty())
      NoteDamagedFile(std::string("The picture ") + path, why, "it is not shown");
    return kCannotLoad;
  }
  const int result = StartFile(h);
  if (result == kOk) path_ = path;
  if (result == kNoFile || result == kShortRead) {
    std::string why = UnreadableFileReason(path);
    if (why.empty()) why = result == kShortRead ? "it is cut short" : "its directory does not fit the file";
    NoteDamagedFile(std::string("The picture ") + path, why, "it is not shown");
  }
  return result;
}

int TStreamedShapeMove::OpenPath(const char* path) {
  Close();
  TShapeMovie::Close();
  HANDLE h = path ? CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr) : nullptr;
  if (!h || h == INVALID_HANDLE_VALUE) return kCannotLoad;
  return StartFile(h);
}

int TStreamedShapeMove::OpenMemory(const uint8_t* data, size_t size) {
  Close();
  TShapeMovie::Close();
  if (!data) return kCannotLoad;
  source_ = data;
  return Start(nullptr, size);
}

int TStreamedShapeMove::StartFile(HANDLE h) {
  file_ = h;
  DWORD high = 0;
  const DWORD size = GetFileSize(h, &high);
  if (size == INVALID_FILE_SIZE || high != 0) {
    Close();
    return kCannotLoad;
  }
  return Start(h, size);
}

int TStreamedShapeMove::Start(HANDLE h, size_t size) {
  file_ = h;
  if (size > kMaxBytes) {
    Close();
    return kNoMemory;
  }
  fileSize_ = static_cast<uint32_t>(size);
  buffer_.assign(fileSize_, 0);
  if (const int read = ReadMore(); read != kOk) {
    Close();
    return read;
  }
  locked_ = buffer_.data();
  // The header and the whole directory must be in the first piece; every offset inside the file.
  const uint32_t entries = loaded_ >= 16 ? shapecount(locked_) : 0;
  if (loaded_ < 16 || entries > 0xFFFF || 16 + 8ull * entries > loaded_) {
    Close();
    return kNoFile;
  }
  for (uint32_t i = 0; i < entries; ++i) {
    const uint32_t offset = shaperead32(locked_ + 16 + 8 * i + 4);
    if (offset > fileSize_ || fileSize_ - offset < 16) {
      Close();
      return kNoFile;
    }
  }
  entryCount = static_cast<uint16_t>(entries);
  frameTiming = 0xF0000;
  // Frames by the layout, from the header and the first two entries.
  if (entries < 2) {
    frameCount = static_cast<int32_t>(entries);
  } else if (findshape(locked_, "!pal")) {
    frameCount = static_cast<int32_t>(entries - 1);
  } else {
    // The image test reads only the entries' headers.
    const bool images = HeaderLoaded(0) && HeaderLoaded(1) && ShapeEntryIsImage(locateshapenum(locked_, 0)) &&
                        ShapeEntryIsImage(locateshapenum(locked_, 1));
    frameCount = static_cast<int32_t>(images ? entries : entries / 2);
  }
  return kOk;
}

int TStreamedShapeMove::ReadMore() {
  if (!file_ && !source_) return kShortRead;
  const uint32_t want = std::min(fileSize_ - loaded_, kPiece);
  if (source_) {
    if (want > 0) std::memcpy(buffer_.data() + loaded_, source_ + loaded_, want);
  } else {
    DWORD got = 0;
    if (want > 0 && (!ReadFile(file_, buffer_.data() + loaded_, want, &got, nullptr) || got != want)) return kShortRead;
  }
  loaded_ += want;
  ++reads_;
  if (loaded_ >= fileSize_) {
    if (file_) CloseHandle(file_);
    file_ = nullptr;
    source_ = nullptr;
  }
  return kOk;
}

bool TStreamedShapeMove::HeaderLoaded(int32_t index) {
  const uint32_t offset = shaperead32(locked_ + 16 + 8 * static_cast<uint32_t>(index) + 4);
  while (loaded_ < offset + 16)
    if (loaded_ >= fileSize_ || ReadMore() != kOk) return false;
  return true;
}

int TStreamedShapeMove::EnsureLoaded(int32_t index) {
  if (!locked_ || static_cast<uint32_t>(index) >= entryCount) return kNoFile;
  const uint32_t offset = shaperead32(locked_ + 16 + 8 * static_cast<uint32_t>(index) + 4);
  // Read ahead of the entry, then on until the entry and its records are wholly in.
  while (loaded_ < fileSize_ && (loaded_ < kReadAhead || loaded_ - kReadAhead <= offset))
    if (const int read = ReadMore(); read != kOk) return read;
  const char* why = nullptr;
  while (!checkshapeentry(locked_, offset, loaded_, &why)) {
    if (loaded_ >= fileSize_) {
      // The frame is skipped; the file is named once, as the whole-file check names it at open.
      if (!path_.empty()) NoteDamagedFile(std::string("The picture ") + path_, why ? why : "a frame cannot be read",
                                          "the frames that cannot be drawn are skipped");
      return kNotAnImage;
    }
    if (const int read = ReadMore(); read != kOk) return read;
  }
  return kOk;
}
