// Shapes and palettes turned into texture images of the 3D interface's formats, and shapes analysed and cut.
// A shape is a 16-byte header (type byte, u16 width at byte 4, u16 height at byte 6) followed by its pixels; a
// palette record is a 16-byte header (type 0x29 5-6-5, 0x24 24-bit, 0x2A 32-bit) then 256 entries.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/core/gfxrecord.h"
#include "framework/core/memmgr.h"

uint16_t ShapeWidth(const uint8_t* shape);
uint16_t ShapeHeight(const uint8_t* shape);
// Bit 15 of the palette header's x-position word: colours are straight, not premultiplied.
bool PaletteIsStraight(const uint8_t* record);

void ConvertPalette565ToARGB(const uint8_t* record, uint32_t out[256]);
void ConvertPaletteTo565(const uint8_t* record, uint16_t out[256]);
uint32_t ExpandAlpha565ToARGB(uint32_t entry, bool divide);
void ConvertAlpha565PaletteToARGB(const uint8_t* record, uint32_t out[256]);
void ConvertPalette565ToFormat(const uint8_t* record, uint16_t out[256], int format, bool transparentLast);
void ConvertAlpha565PaletteToFormat(const uint8_t* record, uint16_t out[256], int format, bool transparentLast);
void ConvertARGBPaletteToFormat(const uint8_t* record, uint16_t out[256], int format, bool transparentLast);
void PremultiplyPaletteAlpha(uint8_t* record);

// Entries whose alpha (value AND 0xFF000000, compared unsigned with `threshold`) lies below the threshold become
// `colour`.
void ReplaceTransparentPaletteEntries(uint8_t* record, uint32_t threshold, uint32_t colour);
void FillPalette16(uint8_t* record, uint16_t colour);
// 1 when some 32-bit entry is `colour`.
int PaletteHasColour(const uint8_t* record, uint32_t colour);

int MostUsedShapeColour(const uint8_t* shape, bool include, uint8_t colour, int* second);
// The index met most often beside `colour` (left or right in the flat pixel array), not counting `colour` itself.
int MostCommonEdgeColour(const uint8_t* shape, uint8_t colour, int* second);
int ShapePixelIsOpaque(const uint8_t* shape, int32_t x, int32_t y);
int ShapeTypeIsImage(const uint8_t* shape);

// Texels of `width` x `height` 8-bit pixels (rows `sourcePitch` bytes apart) through a texel palette into rows
// `pitch` texels apart of a destination holding `pitch` x `rows` texels; texel 255 fills right and below.
void ExpandIndexedTo16(const uint8_t* pixels, int32_t sourcePitch, const uint16_t palette[256], int32_t height,
                       int32_t width, uint16_t* destination, int32_t pitch, int32_t rows);
void MakeIndexAlphaTexture(const uint8_t* pixels, int32_t sourcePitch, int32_t width, int32_t height,
                           const uint32_t palette[256], uint16_t* destination, int mode, int32_t pitch, int32_t rows);
// An 8-bit shape's texels through its palette record (5-6-5, ARGB or alpha-565) into a destination of pitch x pitch
// texels; entry 255 transparent with `transparentLast`. The split form takes an image taller than the side in two
// pieces: rows 0 to h - side, then the rest from the first piece's last row on.
void MakeTextureFromShape16(const uint8_t* shape, const uint8_t* record, uint16_t* destination, int32_t pitch,
                            int format, bool transparentLast);
void MakeTextureFromShape32(const uint8_t* shape, const uint8_t* record, uint16_t* destination, int32_t pitch,
                            int format, bool transparentLast);
void MakeTextureFromShapeAlpha565(const uint8_t* shape, const uint8_t* record, uint16_t* destination, int32_t pitch,
                                  int format, bool transparentLast);
void MakeTextureFromShapeAlpha565Split(const uint8_t* shape, const uint8_t* record, uint16_t* top, uint16_t* bottom,
                                       int32_t side, int format, bool transparentLast);
// Format 2 texels: the 8-bit rows copied, `pitch` bytes apart.
void CopyIndexedRows(const uint8_t* pixels, int32_t width, int32_t height, uint8_t* destination, int32_t pitch);
// An opaque picture of width x height at the top left of a side x side square of texels (`texelBytes` each) carried
// on into the square's unused texels: the columns and rows past its right and bottom edges repeat its last column
// and row, those at the square's far edges (which a filtered sample at its left and top edges wraps onto) its first.
// A filtered draw of the picture then blends nothing at its edges but its own texels.
void ExtendPictureToSquare(uint8_t* texels, int32_t texelBytes, int32_t width, int32_t height, int32_t side);
// The same for a texture image (a 16-byte header, then side x side texels of `format`), as many bytes a texel as the
// format has; the picture is cut to the square. False, the image untouched, for a format of no known texel size or
// an image too short for its square.
bool ExtendTextureToSquare(std::vector<uint8_t>& image, int format, int32_t width, int32_t height, int32_t side);
// A new texture image (16-byte header kept from the shape, then side x side texels); empty for formats other than
// 3, 4, 7 and 9. Side 0: the rounded size of the shape. The shape is left untouched.
std::vector<uint8_t> LoadShapeTexture(const uint8_t* shape, const uint8_t* paletteRecord, int side, int format,
                                      bool transparentLast);
// A loaded graphic made a texture image in place (formats 3, 4 and 7; any other format changes nothing): its
// picture converted as LoadShapeTexture does into a new movable block that becomes the record's pixels (16 bits a
// texel), the old pixels and any unpacked copy freed. Only a plain (unpacked) 8-bit picture converts. 0; 1 for a
// format or picture it does not convert; 4 when the picture cannot be locked; 2 when memory runs out (then the record
// is as it was).
int ConvertGraphicToTexture(GraphicRecord* record, int side, int format, bool transparentLast);
// An object image packed into a texture square: a new side x side 8-bit image with the shape (an 8-bit image of
// `size` bytes, its palette record attached) drawn scaled to width x height at the top left, or at the bottom when
// `bottomAlign` and height < side; pixels not drawn hold `fill`; the hot spot scaled with the image; the palette
// record copied after the pixels. Empty for a shape that is not an 8-bit image within `size` or sizes out of range.
std::vector<uint8_t> PackObjectShape(const uint8_t* shape, size_t size, int32_t width, int32_t height, int32_t side,
                                     uint8_t fill, bool bottomAlign);
// The shape scaled to `height` rows in an image `extraRows` taller (drawn that far down when `bottomAlign`), or to
// `width` columns in an image `extraColumns` wider; the hot spot scaled along the scaled axis only.
std::vector<uint8_t> PackScaledObjectShape(const uint8_t* shape, size_t size, int32_t height, int32_t extraRows,
                                           uint8_t fill, bool bottomAlign);
std::vector<uint8_t> PackWideObjectShape(const uint8_t* shape, size_t size, int32_t width, int32_t extraColumns,
                                         uint8_t fill);
// 0, or 2 when memory runs out (then neither handle exists).
int SplitShapeImage(const uint8_t* shape, MemHandle* left, MemHandle* right, int32_t splitColumn, int32_t leftHeight,
                    uint8_t fill);

// Three 64 x 64 shapes made from a 64 x 64 8-bit texture shape (`size` bytes, its palette record kept): each is the
// one before (the source for the first) halved in both directions and repeated 2 x 2, so the pattern repeats 2, 4
// and 8 times a side, as the coarse levels' cells need to keep the texels' size on the ground. Stops at the first
// that cannot be made (those after stay empty); how many were made (0 for a source that is not 64 x 64 8-bit).
int MakeCourseTextureShapes(const uint8_t* shape, size_t size, std::vector<uint8_t> out[3]);

// An object image (a drawing target) of width x height at `depth`, zero-filled, its shape header written; an 8-bit
// one with `paletteDepth` 16, 24 or 32 carries a palette record of 256 entries after its pixels. The block is a
// plain one of the memory class `flags`, or with `handleOut` a movable handle, locked and stored there. Width and
// height 0 make an empty image that draws resize. Null when memory runs out or the depth has no shape type.
struct ObjectImage;
ObjectImage* CreateObjectImage(int32_t width, int32_t height, int32_t depth, int32_t paletteDepth, uint32_t flags,
                               MemHandle* handleOut);
// Frees the pixel block the image points at (a caller that keeps the pixels clears the pointer first) and removes
// the image.
void FreeObjectImage(ObjectImage* image);
