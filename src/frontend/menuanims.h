// The front end's animation shapes: "menuvan.bin" in "menus.viv" names the shape movies the menus animate. They
// are read once when the front end starts and kept, so a screen's animation starts from memory instead of
// opening the archive again. Layout in docs/formats.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/paths.h"

class TShapeMovie;

constexpr size_t kMenuAnimationMax = 64;
constexpr size_t kMenuAnimationNameBytes = 16;

// The names the list holds; false with the reason in `why` when the bytes are not such a list (nothing is read
// past `size`; the count is checked against it).
bool ParseMenuAnimationList(const uint8_t* bytes, size_t size, std::vector<std::string>* names, std::string* why);

// Opens the archive in the folder and loads the shapes the data file lists into memory (flag 1 keeps them for the
// program's life; 0 only checks the list). 0, or ERR_VOLUMENOTFOUND when the folder is not there; a missing or
// damaged list leaves no shapes loaded (the screens open their files themselves) and is told to the player.
int LoadAnimationShapesFromProgramDir(const char* archive, const char* dataFile, PathRecord* record, int flag);
void FreeMenuAnimationShapes();
// The loaded movie of that name (case does not matter), null when it is not loaded.
TShapeMovie* MenuAnimationShape(const char* name);
size_t MenuAnimationShapeCount();
