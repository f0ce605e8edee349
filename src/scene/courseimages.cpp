/*
 * Adds derived pictures to a loaded course in place. Wide horizon pieces are cut first and the
 * horizon's texture side is worked out again from the results; then object types get a reduced
 * picture. Both passes pass over entries that already have their second picture, and a horizon
 * piece that can't be cut stays as it was loaded.
 */
#include "scene/courseimages.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "course/scenedata.h"
#include "framework/core/memmgr.h"
#include "platformlib/shapes/shapes.h"
#include "scene/texcache.h"
#include "scene/texconv.h"

namespace {

// The image in a block `SplitShapeImage` made (a shape header and its pixels), with `from`'s palette record after
// the pixels as every course image has it.
CourseImage ImageOfBlock(MemHandle block, const CourseImage& from) {
  CourseImage image;
  const auto* p = static_cast<const uint8_t*>(MemLock(block));
  // The empty image returned here is how the caller learns that the block could not be locked.
  if (!p) return image;
  const size_t pixels = static_cast<size_t>(shapewidth(p)) * static_cast<size_t>(shapeheight(p));
  const uint8_t* record = getshapeclut(from.data());
  // The record is taken to run to the end of the source image, so everything from its start is
  // copied.
  const size_t recordBytes = record ? from.shape.size() - static_cast<size_t>(record - from.data()) : 0;
  image.shape.resize(16 + pixels + recordBytes);
  std::memcpy(image.shape.data(), p, 16 + pixels);
  MemUnlock(block);
  // The copied header still holds the block's own link, so it is set again: for a 64 by 32 piece
  // the record starts at 16 + 2048 = 2064, and 0 means no record follows.
  shapesetnext(image.shape.data(), record ? static_cast<int32_t>(16 + pixels) : 0);
  if (record) std::memcpy(image.shape.data() + 16 + pixels, record, recordBytes);
  return image;
}

void SplitWideHorizonPieces(CourseSceneData& course) {
  const int count = std::clamp(course.horizonCount, 0, kHorizonPanels);
  // Pieces already in two parts count towards the narrowest width too, though they are not cut
  // themselves.
  int32_t narrowest = INT_MAX;
  for (int k = 0; k < count; ++k)
    if (course.horizon[static_cast<size_t>(k)].image.present())
      narrowest = std::min(narrowest, course.horizon[static_cast<size_t>(k)].image.width());
  bool split = false;
  for (int k = 0; k < count; ++k) {
    HorizonPanel& p = course.horizon[static_cast<size_t>(k)];
    if (!p.image.present() || p.second.present() || p.image.width() <= narrowest) continue;
    MemHandle left = 0, right = 0;
    // No memory: the piece stays whole.
    if (SplitShapeImage(p.image.data(), &left, &right, narrowest, 0, 255) != 0) continue;
    CourseImage first = ImageOfBlock(left, p.image), second = ImageOfBlock(right, p.image);
    // `ImageOfBlock` copied the pixels, so both blocks can go before the results are checked.
    MemFreeHandle(left);
    MemFreeHandle(right);
    if (!first.present() || !second.present()) continue;
    // The piece is replaced only once both halves exist, since each half takes its palette from
    // it.
    p.image = std::move(first);
    p.second = std::move(second);
    split = true;
  }
  if (!split) return;
  // One side serves all pieces: it doubles from 8 until it covers the largest width and height,
  // stopping at 256. Parts 128 and 172 wide give 256.
  int32_t side = 8;
  for (int k = 0; k < count; ++k) {
    const HorizonPanel& p = course.horizon[static_cast<size_t>(k)];
    for (const CourseImage* i : {&p.image, &p.second})
      while (side < 256 && (side < i->width() || side < i->height())) side *= 2;
  }
  course.horizonTextureSide = side;
}

void MakeReducedObjectPictures(CourseSceneData& course) {
  for (int t = 0; t < kObjectTypes; ++t) {
    ObjectType& type = course.objectTypes[static_cast<size_t>(t)];
    if (!type.present || !type.image.present() || type.alternate.present() || t == kPinObjectType ||
        t == kFlagObjectType)
      continue;
    const int32_t w = type.image.width(), h = type.image.height();
    // Ends strictly below the height: 100 gives 64, and 64 gives 32.
    int32_t reduced = 1;
    while (reduced * 2 < h) reduced *= 2;
    const int32_t side = RoundTextureSize(std::max(w, h));
    // A picture 100 wide and 90 high is skipped, as its width alone keeps the square's size; a
    // height of 1 has nothing smaller.
    if (reduced >= h || RoundTextureSize(std::max(w, reduced)) >= side) continue;
    type.alternate.shape = PackScaledObjectShape(type.image.data(), type.image.shape.size(), reduced, 0, 255, false);
  }
}

}  // namespace

void PrepareCourseImages(CourseSceneData& course) {
  SplitWideHorizonPieces(course);
  MakeReducedObjectPictures(course);
}
