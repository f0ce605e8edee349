// Screen capture to TGA and whole-file writes.
#include "platformlib/shapes/capture.h"

#include <cstring>
#include <string>

#include "platformlib/core/byteorder.h"
#include "platformlib/core/memclass.h"
#include "platformlib/gfx/pixels.h"
#include "platformlib/gfx/windowdesc.h"
#include "windows.h"

namespace {

// Builds a TGA picture of the current window's clip rectangle in memory and writes memory blocks
// out as whole files. captureimagesize tells how large a buffer captureimage needs for the header,
// the palette at 8 bits, and the pixels; savescreenshot runs both and saves the result. Size,
// header and pixel copy share this rounding to whole bytes, so 15-bit windows are stored as 16.
int storeddepth(int depth) { return (depth + 7) / 8 * 8; }


}  // namespace

int32_t captureimagesize() {
  const WindowDesc& w = CurrentWindow;
  const int depth = storeddepth(w.depth);
  // maxx and maxy are exclusive. A 640 x 480 clip at 8 bits takes 18 + 307200 + 768 = 307986
  // bytes.
  const int64_t pixels = static_cast<int64_t>(w.maxx - w.minx) * (w.maxy - w.miny) * depth / 8;
  return static_cast<int32_t>(18 + pixels + (depth == 8 ? 768 : 0));
}

void copywindowpixels(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* buffer) {
  const int bytes = storeddepth(CurrentWindow.depth) / 8;
  for (int32_t j = 0; j < height; ++j)
    for (int32_t i = 0; i < width; ++i) {
      const uint32_t v = readpixel(x + i, y + j);
      // Pixels go out low byte first with no padding between rows, as TGA stores them.
      for (int k = 0; k < bytes; ++k) *buffer++ = static_cast<uint8_t>(v >> (8 * k));
    }
}

void captureimage(uint8_t* buffer) {
  const WindowDesc& w = CurrentWindow;
  const int depth = storeddepth(w.depth);
  const int32_t width = w.maxx - w.minx, height = w.maxy - w.miny;
  std::memset(buffer, 0, 18);
  buffer[1] = depth == 8 ? 1 : 0;
  buffer[2] = depth == 8 ? 1 : 2;
  WriteLE16(buffer + 5, depth == 8 ? 256 : 0);
  buffer[7] = depth == 8 ? 24 : 0;
  WriteLE16(buffer + 8, static_cast<uint32_t>(w.minx));
  WriteLE16(buffer + 10, static_cast<uint32_t>(w.height - w.maxy));
  WriteLE16(buffer + 12, static_cast<uint32_t>(width));
  WriteLE16(buffer + 14, static_cast<uint32_t>(height));
  buffer[16] = static_cast<uint8_t>(depth);
  // Marks the first row as the top one, matching the downward order of copywindowpixels.
  buffer[17] = 0x20;
  uint8_t* pixels = buffer + 18;
  if (depth == 8) {
    for (int i = 0; i < 256; ++i) {
      pixels[3 * i] = static_cast<uint8_t>(CurrentPalette[i]);
      pixels[3 * i + 1] = static_cast<uint8_t>(CurrentPalette[i] >> 8);
      pixels[3 * i + 2] = static_cast<uint8_t>(CurrentPalette[i] >> 16);
    }
    pixels += 768;
  }
  copywindowpixels(w.minx, w.miny, width, height, pixels);
  // Tests the window's own depth, since 15 bits also rounds to 16 but is already in TGA's 5-5-5
  // layout. The shift drops the lowest green bit of 5-6-5: pure green 0x07E0 becomes 0x03E0.
  if (w.depth == 16)
    for (int64_t i = 0; i < static_cast<int64_t>(width) * height; ++i) {
      uint8_t* p = pixels + 2 * i;
      const uint32_t v = ReadLE16(p);
      WriteLE16(p, ((v & 0xFFC0) >> 1) | (v & 0x1F));
    }
}

int32_t savefileadr(const char* name, const void* address, int32_t count) {
  // A negative count is written as an empty file, and an empty write returns 0 just as a failure
  // does.
  const uint32_t size = static_cast<uint32_t>(count > 0 ? count : 0);
  const DWORD error = winapi::SaveFileWhole(name, address, size);
  if (error != 0) {
    if (abortonerror) {
      ABORTCONTEXT(R"(cmn\savefile.c)", "savefileadr");
      const bool writing = error == ERROR_DISK_FULL || error == ERROR_WRITE_FAULT;
      abortmessage(writing ? "savefileadr - WRITE FAILED FOR FILE '%s'\n" : "savefileadr - OPEN FAILED FOR FILE '%s'\n",
                   name);
    }
    return 0;
  }
  return static_cast<int32_t>(size);
}

int32_t trysavefileadr(const char* name, const void* address, int32_t count) {
  AbortQuiet quiet;
  return savefileadr(name, address, count);
}

int32_t savescreenshot(const char* name) {
  const int32_t size = captureimagesize();
  void* block = nullptr;
  {
    AbortQuiet quiet;
    block = reservememadr("screenshot", size, 0);
  }
  if (!block) return 0;
  // Must come before releasewindow, because the capture reads CurrentWindow. The window is
  // restored and the block freed whether or not the save worked.
  captureimage(static_cast<uint8_t*>(block));
  WindowDesc saved;
  savecurrentwindow(&saved);
  releasewindow();
  const int32_t written = savefileadr(name, block, size);
  restorecurrentwindow(&saved);
  purgememadr(block);
  return written;
}
