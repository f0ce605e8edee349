/*
 * Makes, resizes and frees drawing images, each a library shape with a window over its pixels, and
 * opens and frees the shared unpack cache. Creation and resizing share one path that releases the
 * old pixels before making new ones, so running out of memory leaves the image empty.
 */
#include "framework/core/objectimage.h"

#include <cstring>

#include "framework/core/gfxrecord.h"
#include "platformlib/core/memclass.h"
#include "platformlib/shapes/shapes.h"
#include "platformlib/gfx/windowdesc.h"

MemHandle SharedUnpackCache = 0;
MemHandle SharedUnpackCacheSecond = 0;

void OpenSharedUnpackCache() {
  constexpr size_t kBytes = 800 * 600 * 2 + 1056;
  if (!SharedUnpackCache) SharedUnpackCache = MemAllocHandle(kBytes, 0x200, kUnpackCacheTag, __LINE__);
}

void FreeSharedUnpackCache() {
  for (MemHandle* cache : {&SharedUnpackCache, &SharedUnpackCacheSecond}) {
    if (*cache) MemFreeHandle(*cache);
    *cache = 0;
  }
}

namespace {
// The window goes first because it draws into the shape's pixels.
void ReleaseImagePixels(ObjectImage* image) {
  if (image->window) removewindow(image->window);
  // A caller that keeps the pixels (and their handle) clears the pointer first.
  if (image->shape && image->handle) {
    // MemFreeHandle refuses a locked handle, so the image's one lock is dropped first.
    MemUnlock(image->handle);
    MemFreeHandle(image->handle);
  } else if (image->shape) {
    purgememadr(image->shape);
  }
  image->window = nullptr;
  image->shape = nullptr;
  image->handle = 0;
  image->width = image->height = 0;
}
}  // namespace

ObjectImage* NewObjectImage(int32_t width, int32_t height, int32_t depth) {
  auto* image = new ObjectImage;
  image->depth = depth;
  // A size of 0 is no failure: the image is returned empty.
  if ((width > 0 && height > 0) && !ResizeObjectImage(image, width, height)) {
    delete image;
    return nullptr;
  }
  return image;
}

void DeleteObjectImage(ObjectImage* image) {
  if (!image) return;
  ReleaseImagePixels(image);
  delete image;
}

bool ResizeObjectImage(ObjectImage* image, int32_t width, int32_t height) {
  if (!image || width <= 0 || height <= 0) return false;
  // An unchanged size keeps the existing pixels uncleared.
  if (image->shape && image->width == width && image->height == height) return true;
  ReleaseImagePixels(image);
  AbortQuiet quiet;
  image->shape = createshapeadr(width, height, image->depth, 0);
  if (!image->shape) return false;
  std::memset(shapepixels(image->shape), 0, static_cast<size_t>(shaperowbytes(image->shape)) * height);
  image->window = windowfromshape(image->shape, 0);
  if (!image->window) {
    ReleaseImagePixels(image);
    return false;
  }
  // Set only once shape and window both exist.
  image->width = width;
  image->height = height;
  return true;
}
