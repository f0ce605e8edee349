/*
 * Keeps the shape movies named by a list file in memory for the front end. Loading first drops the
 * shapes already held, reads the list's bytes from the archive or from a loose file, has the
 * parser turn them into names and opens a movie for each name; a screen then asks for a movie by
 * its name. The set lives in one file-level vector that owns the movies, so a pointer handed out
 * lasts only until the next load or free.
 */
#include "frontend/menuanims.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <strings.h>

#include "app/gameapp.h"
#include "framework/core/bigfileio.h"
#include "framework/core/errors.h"
#include "framework/core/filetrouble.h"
#include "framework/core/registry.h"
#include "framework/core/shapemovie.h"
#include "platformlib/core/byteorder.h"

namespace {

constexpr char kMagic[4] = {'M', 'V', 'A', 'N'};
constexpr uint16_t kVersion = 1;
// Four bytes of magic, then a 16-bit version and a 16-bit count, both little-endian; the name
// fields follow at once.
constexpr size_t kHead = 8;

struct LoadedShape {
  std::string name;
  std::unique_ptr<TShapeMovie> movie;
};
// The movies sit behind unique_ptr, so growth of the vector moves the owners but not the movies,
// and pointers to them stay good.
std::vector<LoadedShape> gShapes;

// A plain file name of the archive: printable, no folder part, ended by a zero inside its field.
bool ReadName(const uint8_t* field, std::string* out) {
  const void* end = std::memchr(field, 0, kMenuAnimationNameBytes);
  // A field without a zero is refused, and so is one that begins with it; the longest name is
  // therefore 15 characters.
  if (!end || end == field) return false;
  const size_t n = static_cast<size_t>(static_cast<const uint8_t*>(end) - field);
  for (size_t i = 0; i < n; ++i)
    if (field[i] < 0x21 || field[i] > 0x7E || field[i] == '\\' || field[i] == '/' || field[i] == '|') return false;
  out->assign(reinterpret_cast<const char*>(field), n);
  return true;
}

}  // namespace

bool ParseMenuAnimationList(const uint8_t* bytes, size_t size, std::vector<std::string>* names, std::string* why) {
  names->clear();
  auto fail = [&](const char* reason) {
    names->clear();
    *why = reason;
    return false;
  };
  if (!bytes || size < kHead || std::memcmp(bytes, kMagic, 4) != 0) return fail("it is not a list of menu animations");
  if (ReadLE16(bytes + 4) != kVersion) return fail("its version is not one this program reads");
  const size_t count = ReadLE16(bytes + 6);
  if (count > kMenuAnimationMax) return fail("it names more animations than the menus have");
  // The match is exact, so left-over bytes are refused too: three names need 8 + 3 * 16 = 56
  // bytes. Past this test each field read below lies inside the buffer.
  if (size != kHead + count * kMenuAnimationNameBytes) return fail("its length does not match its count");
  for (size_t i = 0; i < count; ++i) {
    std::string name;
    if (!ReadName(bytes + kHead + i * kMenuAnimationNameBytes, &name)) return fail("a name in it is damaged");
    names->push_back(std::move(name));
  }
  return true;
}

void FreeMenuAnimationShapes() { gShapes.clear(); }

TShapeMovie* MenuAnimationShape(const char* name) {
  if (!name) return nullptr;
  for (LoadedShape& s : gShapes)
    if (strcasecmp(s.name.c_str(), name) == 0) return s.movie.get();
  return nullptr;
}

size_t MenuAnimationShapeCount() { return gShapes.size(); }

int LoadAnimationShapesFromProgramDir(const char* archive, const char* dataFile, PathRecord* record, int flag) {
  FreeMenuAnimationShapes();
  if (!record || !PathExists(record)) return ERR_VOLUMENOTFOUND;
  if (!dataFile) return 0;
  // The menus may lie loose in the folder; an installation without them has nothing to load and nothing to tell.
  const bool packed = archive && FileExists(record, archive);
  if (!packed && !FileExists(record, dataFile)) return 0;
  std::vector<uint8_t> bytes;
  // -1 stands for no archive tried, so that only an opened one (0) is closed again below.
  const int opened = packed ? BigFileOpenArchive(record, archive, nullptr) : -1;
  if (opened == 0) NoteArchiveDamage();
  if (packed && opened != 0) NoteArchiveNotOpened(record, archive);
  const bool read = BigFileLoadBytes(record, dataFile, bytes);
  if (opened == 0) BigFileCloseArchive();
  char path[MAX_PATH] = {};
  PathJoin(record, packed ? archive : nullptr, path, sizeof path);
  const std::string what = std::string("The list \"") + dataFile + "\" of " + path;
  // Without the list the menus still work: each screen opens its pictures itself.
  if (!read) {
    WriteLogLine((what + " is missing: the menus open their pictures one by one").c_str());
    return 0;
  }
  std::vector<std::string> names;
  std::string why;
  const bool ok = ParseMenuAnimationList(bytes.data(), bytes.size(), &names, &why);
  if (!ok) {
    NoteDamagedFile(what, why, "the menus open their pictures one by one");
    return 0;
  }
  if (flag != 1) return 0;
  int loaded = 0;
  for (const std::string& name : names) {
    // A name listed twice, even in another case, is loaded once.
    if (MenuAnimationShape(name.c_str())) continue;
    auto movie = std::make_unique<TShapeMovie>();
    // A picture that does not load is left to its screen, which draws without it.
    if (movie->Open(record, packed ? archive : nullptr, name.c_str()) == TShapeMovie::kOk) {
      gShapes.push_back({name, std::move(movie)});
      ++loaded;
    }
  }
  char line[96];
  std::snprintf(line, sizeof line, "Menu animations: %d of %zu shapes loaded", loaded, names.size());
  WriteLogLine(line);
  return 0;
}
