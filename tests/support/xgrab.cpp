/*
 * Each capture opens its own connection to the display, copies the window into plain colour words
 * and closes it, so comparing or writing pictures later needs no X server.
 */
#include "support/xgrab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <fstream>

namespace xgrab {

bool Window(const std::string& display, const std::string& window, Picture* picture) {
  ::Display* d = XOpenDisplay(display.c_str());
  if (!d) return false;
  // Base 0 takes the base from the prefix: "0x1f" and "31" both give 31.
  const ::Window w = std::stoul(window, nullptr, 0);
  XWindowAttributes a{};
  bool ok = false;
  // XGetImage on an unmapped window raises an X error, which by default ends the program, so only
  // a viewable one is read.
  if (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) {
    const auto width = static_cast<unsigned>(a.width), height = static_cast<unsigned>(a.height);
    if (XImage* image = XGetImage(d, w, 0, 0, width, height, AllPlanes, ZPixmap)) {
      picture->width = a.width;
      picture->height = a.height;
      picture->pixels.resize(static_cast<size_t>(a.width) * a.height);
      for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
          picture->pixels[static_cast<size_t>(y) * a.width + x] =
              static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFFu;
      XDestroyImage(image);
      ok = true;
    }
  }
  XCloseDisplay(d);
  return ok;
}

int Changed(const Picture& a, const Picture& b, int left, int top, int right, int bottom) {
  if (a.width != b.width || a.height != b.height) return -1;
  int changed = 0;
  // The rectangle is clipped to the picture: left -5 and right 10 on a width of 8 compare columns
  // 0 to 7.
  for (int y = std::max(top, 0); y < std::min(bottom, a.height); ++y)
    for (int x = std::max(left, 0); x < std::min(right, a.width); ++x)
      changed += a.pixels[static_cast<size_t>(y) * a.width + x] != b.pixels[static_cast<size_t>(y) * a.width + x];
  return changed;
}

void Keep(const Picture& picture, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << picture.width << " " << picture.height << "\n255\n";
  // 0x00112233 goes out as the bytes 11, 22, 33.
  for (uint32_t c : picture.pixels)
    out.put(static_cast<char>(c >> 16)).put(static_cast<char>(c >> 8)).put(static_cast<char>(c));
}

}  // namespace xgrab
