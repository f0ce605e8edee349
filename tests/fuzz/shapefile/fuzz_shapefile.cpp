// Fuzz entry: the input is a shape file. Files that pass the loader's check must be safe to look up, convert
// and draw in every way; files that fail it are never used. The program draws with the library's argument checks
// on, so a check that would end it on a file the loader took is a fault here too.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platformlib/core/memclass.h"
#include "platformlib/shapes/polygon.h"
#include "platformlib/gfx/rowspace.h"
#include "platformlib/shapes/shapes.h"
#include "platformlib/gfx/windowdesc.h"
#include "../inversecolours.h"

namespace {

WindowDesc* Windows(int depth) {
  static WindowDesc* windows[33] = {};
  if (!memstarted()) {
    initmem(1 << 24);
    rowspacesize = 14336;
    initrow();
    InstallInverseColours();
  }
  if (!windows[depth]) windows[depth] = createwindowadra(24, 16, depth, 0);
  return windows[depth];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  abortonerror = 1;
  WindowDesc* targets[] = {Windows(8), Windows(16), Windows(32)};
  uint8_t* file = static_cast<uint8_t*>(reservememadr("fuzz", static_cast<int>(size + 8), 0));
  if (!file) return 0;
  if (size) std::memcpy(file, data, size);
  if (checkshapefile(file, size)) {
    const uint32_t count = shapecount(file);
    for (uint32_t i = 0; i < count && i < 16; ++i) {
      uint8_t* shape = locateshapenum(file, static_cast<int32_t>(i));
      uint32_t name = 0;
      shapenamenum(file, static_cast<int32_t>(i), &name);
      if (findshape(file, &name) == nullptr) std::abort();
      getshapeclut(shape);
      // What the check takes is a palette or a picture the draw routines take: never drawn as nothing unnamed.
      if (!iscluttype(shape[0]) && shapetypeindex(static_cast<uint8_t>(shape[0] & 0x7F)) < 0) std::abort();
      if (shape[0] & kShapePacked) continue;
      shapesize(shape);
      uint32_t buffer[256];
      uint16_t buffer16[256];
      getclutptr(shape, buffer);
      getclut16ptr(shape, buffer16);
      // Keep the work per input small.
      if (static_cast<int64_t>(shapewidth(shape)) * shapeheight(shape) > 4096) continue;
      {
        // Calls the program never makes on a file's pictures: what they refuse is their caller's to know, and
        // they must only be safe.
        AbortQuiet quiet;
        getclut16aptr(shape, buffer);
        if (uint8_t* copy = convertshapedepth(shape, 32)) purgememadr(copy);
      }
      for (WindowDesc* w : targets) {
        if (!w) continue;
        setwindow(w);
        drawshape(shape, -3, 2);
        drawshapetrans(shape, 5, -1);
        drawshapealpha(shape, 1, 1);
        drawshapescaled(shape, -2, 3, 30, -7);
        drawshapescaledex(shape, 4, 4, -9, 5);
        const int32_t corners[] = {0, 0, 20, 3, 18, 14, 2, 12};
        {
          AbortQuiet quiet;  // not drawn so by the program
          drawshapequadfull(shape, corners);
        }
        drawshapescaledargb(shape, 3, 2, 17, 9);
        const PolyPoint quad[] = {{-5, 1}, {19, -2}, {30, 15}, {2, 11}};
        drawshapepoly(shape, quad, 0, 3);
        fillpolygon(1, 4, quad);
        releasewindow();
      }
    }
  }
  purgememadr(file);
  return 0;
}
