/*
 * Turns the files of a course folder into the shared state that play reads: the current course,
 * its scene tables, the object table and the current hole's scene. Each parser fills a local value
 * and hands it to its caller only after the file has passed every check. LoadCourse reads DISK.DAT
 * first, because the archives listed there are where the other files are sought when they are not
 * loose in the folder. It gathers card, gallery and scene in locals and replaces the shared state
 * after the last check, so a refused course leaves the earlier one current. LoadHoleSceneData then
 * works one hole at a time.
 */
#include "course/courseload.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>

#include "course/coursetext.h"
#include "course/holedata.h"
#include "framework/core/bigfileio.h"
#include "framework/core/filetrouble.h"
#include "platformlib/core/byteorder.h"
#include "platformlib/shapes/shapes.h"

namespace {

// Limit for the score card, the course description and the gallery; DISK.DAT and the hole headers
// pass 4096 instead.
constexpr size_t kTextMax = 65536;
// 64 MiB, tested once the shape file has been read; a file of exactly this size still passes.
constexpr size_t kShapesMax = 64u << 20;
// The messages of the parsers spell this limit and the two below out as digits, so a changed value
// needs its message changed too.
constexpr int kMaxArchives = 8;
constexpr int kMaxSkyImages = 16;
constexpr int kMaxGalleryCameras = 16;
constexpr int32_t kMaxImageSide = 2048;

// Indexed by surface code 0-15. A course's "lie" lines replace names in its own scene only; this
// table stays the fallback for codes the course does not name.
const char* const kLieNames[16] = {"None",  "Fairway", "Sand", "Rough",    "Heavy Rough", "Water",
                                   "Tee",   "Green",   "Bunker", "OB",     "Cartpath",    "Fringe",
                                   "E.S.H.", "Fairway", "Fairway", "Fairway"};

// Replaced as a whole by LoadCourse and emptied by UnloadCourse; its `loaded` flag is what the
// query functions below test first.
LoadedCourse g_course;
CourseImagesStep g_imagesStep = nullptr;

// Entries are named by exactly four characters, so the size is tested apart from the limit of 4
// given to IsPlainName, which shorter words also meet.
bool entryName(const std::string& w) { return w.size() == 4 && IsPlainName(w, 4, false); }

// 16.16 fixed point, rounded to nearest: 71.5 becomes 4685824. The value must stay below 32768 in
// size to fit; the largest the parsers let through is 10000, for "detail".
int32_t fixed(double v) { return static_cast<int32_t>(std::lround(v * 65536.0)); }

// Keys that may appear once; `repeat` lists those that may come again.
struct KeyOnce {
  std::vector<std::string> seen;
  // True on a key's first use, which is recorded at once. Callers must hold back keys that may
  // repeat, as ParseCourseDescription does with its `repeatable` test; ParseHoleHeaderFile sends
  // every key here.
  bool first(const std::string& key) {
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) return false;
    seen.push_back(key);
    return true;
  }
};

// Leaves `out` as it was on failure. The limits must lie within int, since the parsed 64-bit value
// is narrowed without another test.
bool wholeWord(const std::string& w, int64_t min, int64_t max, int& out) {
  int64_t v = 0;
  if (!ParseWhole(w, min, max, v)) return false;
  out = static_cast<int>(v);
  return true;
}

}  // namespace

// ---- parsers ----------------------------------------------------------------------------------------------------

bool ParseScoreCard(const uint8_t* data, size_t size, int holes, CourseCard& out, std::string& error) {
  // Lines may come in any order, but holes 1 to `holes` must each appear exactly once and no two
  // may share a stroke index. The indexes need not run without gaps: a 9-hole card may use 1, 3, 5
  // and so on up to 17. The "course" and "rating" lines may be left out.
  std::vector<TextLine> lines;
  if (!ReadTextLines(data, size, kTextMax, "SCRCARD 1", lines, error)) return false;
  if (holes < 1 || holes > kCourseHoles) {
    error = "the course has no holes";
    return false;
  }
  CourseCard card;
  bool listed[kCourseHoles] = {}, rating = false, course = false;
  for (const TextLine& l : lines) {
    // The parsers take the first word without testing for one, so they count on ReadTextLines to
    // return lines that have at least one word.
    const std::string& key = l.words[0];
    if (key == "course") {
      if (course || l.words.size() != 2 || !IsPlainName(l.words[1], 63, false))
        return error = LineError(l, "course must be given once, as the folder's name"), false;
      course = true;
    } else if (key == "hole") {
      int n = 0, par = 0, index = 0;
      // The word count is tested first so that the later indexes exist. "hole 1 4 7 410 395 372
      // 340" has 8 words and sets par[0] to 4, strokeIndex[0] to 7 and yards[0][0] to yards[3][0]
      // to the four yardages. The number is also held to `holes`, so a 9-hole course refuses a
      // line for hole 10.
      if (l.words.size() != 8 || !wholeWord(l.words[1], 1, holes, n))
        return error = LineError(l, "hole must be: hole <1-" + std::to_string(holes) + "> <par> <index> and 4 yardages"),
               false;
      if (listed[n - 1]) return error = LineError(l, "hole " + std::to_string(n) + " given twice"), false;
      if (!wholeWord(l.words[2], 3, 6, par)) return error = LineError(l, "par must be 3 to 6"), false;
      if (!wholeWord(l.words[3], 1, kCourseHoles, index)) return error = LineError(l, "stroke index must be 1 to 18"), false;
      for (int k = 0; k < 4; ++k) {
        int yards = 0;
        if (!wholeWord(l.words[4 + static_cast<size_t>(k)], 0, 999, yards))
          return error = LineError(l, "yardages must be 0 to 999"), false;
        card.yards[k][n - 1] = yards;
      }
      listed[n - 1] = true;
      card.par[n - 1] = par;
      card.strokeIndex[n - 1] = index;
    } else if (key == "rating") {
      if (rating || l.words.size() != 5) return error = LineError(l, "rating must be given once, with 4 values"), false;
      for (int k = 0; k < 4; ++k) {
        double v = 0;
        if (!ParseDecimal(l.words[1 + static_cast<size_t>(k)], 0.0, 99.9, v))
          return error = LineError(l, "ratings must be 0.0 to 99.9"), false;
        card.ratings[k] = fixed(v);
      }
      rating = true;
    } else {
      return error = LineError(l, "unknown key \"" + key.substr(0, 32) + "\""), false;
    }
  }
  // Whole-card checks wait until the lines are all read, because holes may be listed in any order.
  // Hole h is compared with earlier holes only, and those have already been shown to be listed.
  for (int h = 0; h < holes; ++h) {
    if (!listed[h]) return error = "hole " + std::to_string(h + 1) + " is missing", false;
    for (int k = 0; k < h; ++k)
      if (card.strokeIndex[k] == card.strokeIndex[h])
        return error = "holes " + std::to_string(k + 1) + " and " + std::to_string(h + 1) + " share a stroke index",
               false;
  }
  out = card;
  return true;
}

bool ParseDiskFile(const uint8_t* data, size_t size, CourseDisk& out, std::string& error) {
  std::vector<TextLine> lines;
  // A file with only its heading line is valid and gives a course with no label and no archives.
  if (!ReadTextLines(data, size, 4096, "DISK 1", lines, error)) return false;
  CourseDisk disk;
  bool label = false;
  for (const TextLine& l : lines) {
    const std::string& key = l.words[0];
    if (key == "label") {
      if (label || l.words.size() != 2 || !IsPlainName(l.words[1], 11, false))
        return error = LineError(l, "label must be given once, 1 to 11 letters, digits, '_' or '-'"), false;
      disk.label = l.words[1];
      label = true;
    } else if (key == "archive") {
      // The name is later joined to the course folder's path, so a leading dot is refused, which
      // rules out "..".
      if (l.words.size() != 2 || !IsPlainName(l.words[1], 63, true) || l.words[1][0] == '.')
        return error = LineError(l, "archive must name a file of the course folder"), false;
      if (disk.archives.size() >= kMaxArchives) return error = LineError(l, "more than 8 archives"), false;
      // File order is kept because it is the search order: the first archive that holds a file
      // supplies it.
      disk.archives.push_back(l.words[1]);
    } else {
      return error = LineError(l, "unknown key \"" + key.substr(0, 32) + "\""), false;
    }
  }
  out = disk;
  return true;
}

bool ParseCourseDescription(const uint8_t* data, size_t size, CourseDescription& out, std::string& error) {
  std::vector<TextLine> lines;
  // Each line is checked as it comes; what depends on the whole file is checked after the loop.
  // Only the form of entry names is tested here. Whether the shape file has such entries comes out
  // in buildScene, which throws when one is missing.
  if (!ReadTextLines(data, size, kTextMax, "COURSEHNF 1", lines, error)) return false;
  CourseDescription d;
  KeyOnce once;
  bool objectSeen[256] = {};
  // Surface codes fit four bits because buildScene shifts them into the upper half of a byte: 15
  // becomes 240.
  auto surface = [](const std::string& w, int& v) { return wholeWord(w, 0, 15, v); };
  for (const TextLine& l : lines) {
    const std::string& key = l.words[0];
    const size_t n = l.words.size();
    // The comma expression stores the message and yields false, so a branch can leave the parser
    // with a single return.
    auto fail = [&](const std::string& why) { return error = LineError(l, why), false; };
    // These keys skip the once-only test. "texture", "object" and "lie" refuse a repeated number
    // themselves, while the horizon and sky lines add up in file order to their own limits.
    const bool repeatable = key == "texture" || key == "object" || key == "horizon" || key == "skytop" ||
                            key == "skybottom" || key == "lie";
    if (!repeatable && !once.first(key)) return fail(key.substr(0, 32) + " given twice");
    if (key == "shapes") {
      if (n != 2 || !IsPlainName(l.words[1], 63, true)) return fail("shapes must name a file");
      d.shapes = l.words[1];
    } else if (key == "palette") {
      if (n != 2 || !entryName(l.words[1])) return fail("palette must name a 4-character entry");
      d.palette = l.words[1];
    } else if (key == "sky") {
      int dome = 0, keyed = 0;
      if (n != 4 || !wholeWord(l.words[1], 0, 255, d.skyKind) || !wholeWord(l.words[2], 0, 1, dome) ||
          !wholeWord(l.words[3], 0, 1, keyed))
        return fail("sky must be: sky <kind 0-255> <dome 0/1> <keyed 0/1>");
      d.skyDome = dome != 0;
      d.keyedSky = keyed != 0;
    } else if (key == "texture") {
      int index = 0;
      if (n != 3 || !wholeWord(l.words[1], 0, kTerrainTextures - 1, index) || !entryName(l.words[2]))
        return fail("texture must be: texture <0-28> <entry>");
      // An empty string marks a free slot, which works because entryName accepts no empty word.
      if (!d.textures[static_cast<size_t>(index)].empty()) return fail("texture " + l.words[1] + " given twice");
      d.textures[static_cast<size_t>(index)] = l.words[2];
    } else if (key == "object") {
      CourseObjectLine o;
      // Type 0 is refused, and LoadCourse fills its object table from 1 to match. A valid line is
      // "object 12 OAK1 - 8.5 3 4 oak": type 12, no alternate image, height 8.5, extents 3 back
      // and 4 forward.
      if (n != 8 || !wholeWord(l.words[1], 1, 255, o.type) || !entryName(l.words[2]) ||
          (l.words[3] != "-" && !entryName(l.words[3])) || !ParseDecimal(l.words[4], 0.1, 200.0, o.height) ||
          !wholeWord(l.words[5], 0, 15, o.back) || !wholeWord(l.words[6], 0, 15, o.forward) ||
          !IsPlainName(l.words[7], 31, false))
        return fail("object must be: object <type 1-255> <entry> <alternate or -> <height> <back> <forward> <name>");
      if (objectSeen[o.type]) return fail("object type " + l.words[1] + " given twice");
      objectSeen[o.type] = true;
      o.image = l.words[2];
      if (l.words[3] != "-") o.alternate = l.words[3];
      o.name = l.words[7];
      d.objects.push_back(o);
    } else if (key == "horizon") {
      CourseHorizonLine h;
      if (n != 5 || !entryName(l.words[1]) || (l.words[2] != "-" && !entryName(l.words[2])) ||
          !surface(l.words[3], h.surface) || !wholeWord(l.words[4], 0, 15, h.shade))
        return fail("horizon must be: horizon <entry> <second or -> <surface 0-15> <shade 0-15>");
      // buildScene stores the pieces by a running index that it does not test, so this limit is
      // what bounds that index.
      if (d.horizon.size() >= kHorizonPanels) return fail("more than 12 horizon pieces");
      h.image = l.words[1];
      if (l.words[2] != "-") h.second = l.words[2];
      d.horizon.push_back(h);
    } else if (key == "skytop" || key == "skybottom") {
      std::vector<std::string>& band = key == "skytop" ? d.skyTop : d.skyBottom;
      if (n != 2 || !entryName(l.words[1])) return fail(key + " must name a 4-character entry");
      if (band.size() >= kMaxSkyImages) return fail("more than 16 " + key + " images");
      band.push_back(l.words[1]);
    } else if (key == "water" || key == "notoutofbounds" || key == "nogrid") {
      int v = 0;
      if (n != 2 || !surface(l.words[1], v)) return fail(key + " must be a surface code 0-15");
      (key == "water" ? d.water : key == "nogrid" ? d.noGrid : d.notOutOfBounds) = v;
    } else if (key == "outofbounds" || key == "waterlike") {
      int* pair = key == "outofbounds" ? d.outOfBounds : d.waterLike;
      if (n != 3 || !surface(l.words[1], pair[0]) || !surface(l.words[2], pair[1]))
        return fail(key + " must be two surface codes 0-15");
    } else if (key == "lie") {
      int code = 0;
      if (n < 3 || !surface(l.words[1], code)) return fail("lie must be: lie <code 0-15> <name>");
      // The remaining words are joined by single spaces, so "lie 4 Heavy Rough" gives a name of 11
      // characters; the spaces count towards the limit of 15.
      std::string name = l.words[2];
      for (size_t k = 3; k < n; ++k) name += " " + l.words[k];
      if (name.size() > 15) return fail("a lie name is at most 15 characters");
      if (!d.lieNames[static_cast<size_t>(code)].empty()) return fail("lie " + l.words[1] + " given twice");
      d.lieNames[static_cast<size_t>(code)] = name;
    } else if (key == "reflection") {
      // With exactly six hex digits required, strtoul can neither stop early nor overflow.
      // "3A5F7C" gives 0x3A5F7C, and buildScene adds the opaque alpha byte.
      if (n != 2 || l.words[1].size() != 6 || l.words[1].find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos)
        return fail("reflection must be 6 hexadecimal digits");
      d.reflection = static_cast<uint32_t>(std::strtoul(l.words[1].c_str(), nullptr, 16));
    } else if (key == "stream") {
      if (n < 2) return fail("stream must name textures 0-28");
      // One line names all the streaming textures, since the key may appear only once. Naming the
      // same texture twice on it changes nothing.
      for (size_t k = 1; k < n; ++k) {
        int index = 0;
        if (!wholeWord(l.words[k], 0, kTerrainTextures - 1, index)) return fail("stream must name textures 0-28");
        d.streams[static_cast<size_t>(index)] = true;
      }
    } else if (key == "waterpalettes") {
      // All three or none: buildScene falls back per palette, but a file accepted here never gives
      // it a mixture.
      if (n != 4 || !entryName(l.words[1]) || !entryName(l.words[2]) || !entryName(l.words[3]))
        return fail("waterpalettes must name three 4-character entries");
      for (size_t k = 0; k < 3; ++k) d.waterPalettes[k] = l.words[k + 1];
    } else if (key == "horizonscale") {
      if (n != 2 || !ParseDecimal(l.words[1], 0.1, 10.0, d.horizonScale)) return fail("horizonscale must be 0.1 to 10");
    } else {
      return fail("unknown key \"" + key.substr(0, 32) + "\"");
    }
  }
  // Every image and colour of the scene comes from these two, so a description without them is
  // refused before the shape file is looked for.
  if (d.shapes.empty() || d.palette.empty()) {
    error = d.shapes.empty() ? "no shapes line" : "no palette line";
    return false;
  }
  if (d.skyDome && (d.skyTop.empty() || d.skyBottom.empty())) {
    error = "a sky dome needs skytop and skybottom images";
    return false;
  }
  out = std::move(d);
  return true;
}

bool ParseGalleryFile(const uint8_t* data, size_t size, GalleryTable& out, std::string& error) {
  std::vector<TextLine> lines;
  if (!ReadTextLines(data, size, kTextMax, "GALLERY 1", lines, error)) return false;
  GalleryTable table;
  // Cameras are appended to their hole in file order. A file without camera lines is valid, and
  // holes up to 18 are accepted whatever the course's own hole count is.
  for (const TextLine& l : lines) {
    int hole = 0;
    double v[3] = {};
    if (l.words[0] != "camera") return error = LineError(l, "unknown key \"" + l.words[0].substr(0, 32) + "\""), false;
    if (l.words.size() != 5 || !wholeWord(l.words[1], 1, kCourseHoles, hole) ||
        !ParseDecimal(l.words[2], -5000, 5000, v[0]) || !ParseDecimal(l.words[3], -5000, 5000, v[1]) ||
        !ParseDecimal(l.words[4], -5000, 5000, v[2]))
      return error = LineError(l, "camera must be: camera <hole 1-18> <x> <z> <height>"), false;
    std::vector<GalleryCamera>& cams = table[static_cast<size_t>(hole - 1)];
    if (cams.size() >= kMaxGalleryCameras) return error = LineError(l, "more than 16 cameras on a hole"), false;
    cams.push_back({static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])});
  }
  out = std::move(table);
  return true;
}

bool ParseHoleHeaderFile(const uint8_t* data, size_t size, HoleSceneHeader& out, std::string& error) {
  std::vector<TextLine> lines;
  if (!ReadTextLines(data, size, 4096, "HOLEHDR 1", lines, error)) return false;
  // Each key may be left out, in which case the field keeps the default of HoleSceneHeader. The
  // finished value replaces the caller's header whole rather than being merged into it.
  HoleSceneHeader h;
  KeyOnce once;
  for (const TextLine& l : lines) {
    const std::string& key = l.words[0];
    const size_t n = l.words.size();
    auto fail = [&](const std::string& why) { return error = LineError(l, why), false; };
    if (!once.first(key)) return fail(key.substr(0, 32) + " given twice");
    if (key == "flags") {
      int v = 0;
      if (n != 2 || !wholeWord(l.words[1], 0, 65535, v)) return fail("flags must be 0 to 65535");
      h.flags = static_cast<uint32_t>(v);
    } else if (key == "ground") {
      int s = 0, shade = 0;
      if (n != 3 || !wholeWord(l.words[1], 0, 15, s) || !wholeWord(l.words[2], 0, 15, shade))
        return fail("ground must be: ground <surface 0-15> <shade 0-15>");
      // The surface goes into the upper four bits while the shade is kept plain: "ground 5 8"
      // gives a surface of 0x50 and a shade of 8.
      h.defaultSurface = static_cast<uint16_t>(s << 4);
      h.defaultShade = static_cast<uint8_t>(shade);
    } else if (key == "horizon") {
      double v = 0;
      if (n != 2 || !ParseDecimal(l.words[1], -1000, 1000, v)) return fail("horizon must be -1000 to 1000");
      h.horizonHeight = fixed(v);
    } else if (key == "target") {
      double v[3] = {};
      if (n != 4 || !ParseDecimal(l.words[1], -5000, 5000, v[0]) || !ParseDecimal(l.words[2], -5000, 5000, v[1]) ||
          !ParseDecimal(l.words[3], -5000, 5000, v[2]))
        return fail("target must be: target <x> <z> <height>");
      for (int k = 0; k < 3; ++k) h.target[static_cast<size_t>(k)] = static_cast<float>(v[k]);
    } else if (key == "detail") {
      double v[3] = {};
      if (n != 4 || !ParseDecimal(l.words[1], 0, 10000, v[0]) || !ParseDecimal(l.words[2], 0, 10000, v[1]) ||
          !ParseDecimal(l.words[3], 0, 10000, v[2]))
        return fail("detail must be three distances 0 to 10000");
      // Stored in 16.16 fixed point; the upper limit of 10000 becomes 655360000, which still fits
      // 32 bits.
      for (int k = 0; k < 3; ++k) h.minDetail[static_cast<size_t>(k)] = fixed(v[k]);
    } else if (key == "glint") {
      int v = 0;
      if (n != 2 || !wholeWord(l.words[1], 1, 3, v)) return fail("glint must be a water setting 1 to 3");
      h.glint = static_cast<uint8_t>(v);
    } else if (key == "depthoverride") {
      int v = 0;
      if (n != 2 || !wholeWord(l.words[1], 0, 1, v)) return fail("depthoverride must be 0 or 1");
      h.depthOverride = static_cast<uint32_t>(v);
    } else {
      return fail("unknown key \"" + key.substr(0, 32) + "\"");
    }
  }
  out = h;
  return true;
}

// ---- loading ----------------------------------------------------------------------------------------------------

namespace {

// Thrown by makeImage, buildScene and LoadCourse and caught only in LoadCourse, which puts the
// file's path in front. The functions that throw it must therefore be called inside that try
// block.
struct Refused {
  std::string why;
};

// True for a folder of that name as well as a file, which is how something unreadable in a file's
// place is told from nothing there.
bool onDisk(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Why a course file could not be read although something stands where it is looked for: a loose file that is there
// but does not read (a folder in its place), or one of the course's archives that is there and damaged.
struct CourseFileTrouble {
  // An empty path means no trouble so far.
  std::string path, why;
};

// Whether the archive `big` holds `path` (asked by its last component); with `out` the entry is read into it.
// The archive that was current before is current again afterwards. An archive that is there but damaged is the
// first `trouble`.
bool archiveHolds(const std::string& big, const std::string& path, std::vector<uint8_t>* out,
                  CourseFileTrouble* trouble = nullptr) {
  if (!onDisk(big)) return false;
  const bool had = BigFileCurrentArchive() != nullptr;
  const bool opened = BigFileOpenArchive(nullptr, big.c_str(), nullptr) == 0;
  bool holds = false;
  std::string damage;
  if (opened) {
    damage = BigFileArchiveDamage();
    HANDLE entry = BigFileOpenEntry(nullptr, path.c_str());
    // The call may return another handle than the archive's own. That does not count as held by
    // the archive, but it still has to be closed.
    holds = entry == kArchiveEntryHandle;
    if (entry) BigFileClose(entry);
    // An entry that is listed but fails to load counts as not held, so the caller goes on to the
    // next archive and the damage noted above can be reported.
    if (holds && out) holds = BigFileLoadBytes(nullptr, path.c_str(), *out);
  } else {
    damage = UnreadableFileReason(big);
    if (damage.empty()) damage = "its directory cannot be read";
  }
  // The close is left out only when the open failed and no archive was current before. In the
  // other cases it is what brings back the earlier state.
  if (opened || had) BigFileCloseArchive();
  // Damage is reported only if the file was not obtained, so a damaged archive that still delivers
  // the entry is accepted. The first trouble stays when later archives fail too.
  if (!holds && !damage.empty() && trouble && trouble->path.empty()) *trouble = {big, damage};
  return holds;
}

// A file of the course folder: loose, else from the first of the course's archives that holds it. False when
// neither has it, with `trouble` set when that is for a damaged file or archive; an archive that will not open is
// skipped.
bool readCourseFile(const std::string& location, const CourseDisk& disk, const std::string& name,
                    std::vector<uint8_t>& out, CourseFileTrouble* trouble = nullptr) {
  const std::string path = location + "\\" + name;
  out.clear();
  // A loose file wins over the archives even when it cannot be read: the search ends there instead
  // of quietly using an archived copy.
  if (onDisk(path)) {
    if (BigFileLoadBytes(nullptr, path.c_str(), out)) return true;
    if (trouble) {
      const std::string why = UnreadableFileReason(path);
      *trouble = {path, why.empty() ? "cannot be read" : why};
    }
    return false;
  }
  // `trouble` may be set although the result is true, when a damaged archive comes before the one
  // that holds the file. Callers should look at it only after false.
  for (const std::string& archive : disk.archives)
    if (archiveHolds(location + "\\" + archive, path, &out, trouble)) return true;
  return false;
}

uint16_t to565(uint32_t argb, int level) {
  // Brightness runs in a straight line from 0.30 at level 0 to full at the last level. White at
  // level 0 gives 76.5 per channel, cut to 76, then 9, 19 and 9 in 5, 6 and 5 bits: 0x4A69. The
  // alpha byte is ignored.
  const double f = 0.30 + 0.70 * level / (kLightLevels - 1);
  const auto channel = [&](int shift, int bits) {
    const double v = ((argb >> shift) & 0xFF) * f;
    return static_cast<uint32_t>(std::min(255.0, v)) >> (8 - bits);
  };
  return static_cast<uint16_t>(channel(16, 5) << 11 | channel(8, 6) << 5 | channel(0, 5));
}

// An 8-bit entry of the shape file as an image with the course palette chained after its rows.
CourseImage makeImage(const uint8_t* file, const std::string& name, const std::array<uint32_t, 256>& palette,
                      int32_t side = 0) {
  const uint8_t* s = findshape(file, name.c_str());
  if (!s) throw Refused{"no image \"" + name + "\""};
  if (s[0] != 0x7B) throw Refused{"image \"" + name + "\" is not an unpacked 8-bit shape"};
  const int32_t w = shapewidth(s), h = shapeheight(s);
  if (w < 1 || h < 1 || w > kMaxImageSide || h > kMaxImageSide) throw Refused{"image \"" + name + "\" has a bad size"};
  // A `side` of 0 accepts any size within the limit; the terrain textures ask for 64.
  if (side && (w != side || h != side))
    throw Refused{"image \"" + name + "\" must be " + std::to_string(side) + " x " + std::to_string(side)};
  const size_t pixels = static_cast<size_t>(w) * static_cast<size_t>(h);
  // Rows are padded to a multiple of 4 bytes so that the palette block starts aligned. A 5 x 3
  // image has 15 pixels, padded to 16, which puts the palette at byte 32 and makes the block 16 +
  // 16 + 16 + 1024 = 1072 bytes long.
  const size_t rows = (pixels + 3) / 4 * 4;
  CourseImage image;
  image.shape.assign(16 + rows + 16 + 1024, 0);
  std::memcpy(image.shape.data(), s, 16);
  std::memcpy(image.shape.data() + 16, s + 16, pixels);
  // Must come after the header copy, which brings along the link the shape had in its own file;
  // here it is set to the palette just behind the rows.
  shapesetnext(image.shape.data(), static_cast<int32_t>(16 + rows));
  uint8_t* clut = image.shape.data() + 16 + rows;
  // The same marker byte and entry count that buildScene demands of a palette it reads.
  clut[0] = 0x2A;
  WriteLE16(clut + 4, 256);
  WriteLE16(clut + 6, 1);
  for (size_t i = 0; i < 256; ++i) WriteLE32(clut + 16 + i * 4, palette[i]);
  return image;
}

CourseSceneData buildScene(const CourseDescription& d, const std::vector<uint8_t>& shapes, const std::string& folder) {
  const char* why = nullptr;
  // The file is checked as a whole before any entry is looked up, as the pointers used from here
  // on point straight into `shapes`.
  if (!checkshapefile(shapes.data(), shapes.size(), &why)) throw Refused{d.shapes + ": " + (why ? why : "damaged")};
  const uint8_t* file = shapes.data();
  CourseSceneData scene;
  scene.folder = folder;
  const uint8_t* pal = findshape(file, d.palette.c_str());
  const uint8_t* clut = pal ? getshapeclut(pal) : nullptr;
  if (!clut || clut[0] != 0x2A || ReadLE16(clut + 4) != 256) throw Refused{"palette \"" + d.palette + "\" has no 256-entry 32-bit palette"};
  // The palette is filled first because the light tables, the images and the default water colours
  // below are all derived from it.
  for (size_t i = 0; i < 256; ++i) scene.palette[i] = ReadLE32(clut + 16 + i * 4);
  for (int l = 0; l < kLightLevels; ++l) {
    for (size_t c = 0; c < 256; ++c) scene.lightTables[static_cast<size_t>(l)][c] = to565(scene.palette[c], l);
    // The grey follows the same ramp as to565 but is rounded instead of cut: level 0 gives 76.5,
    // so 77, and the colour 0xFF4D4D4D.
    const uint32_t grey = static_cast<uint32_t>(std::lround(255 * (0.30 + 0.70 * l / (kLightLevels - 1))));
    scene.shadeColours[static_cast<size_t>(l)] = 0xFF000000u | grey << 16 | grey << 8 | grey;
  }
  for (size_t t = 0; t < kTerrainTextures; ++t)
    if (!d.textures[t].empty()) {
      scene.textures[t].image = makeImage(file, d.textures[t], scene.palette, 64);
      scene.textures[t].wholeImage = d.streams[t] ? 0 : 1;
    }
  for (size_t k = 0; k < 3; ++k) {
    // Without water palettes the water takes the light tables of its three settings.
    static constexpr int kLevels[3] = {4, 6, 8};
    scene.waterPalettes[k] = scene.lightTables[static_cast<size_t>(kLevels[k])];
    if (d.waterPalettes[k].empty()) continue;
    const uint8_t* shape = findshape(file, d.waterPalettes[k].c_str());
    const uint8_t* water = shape ? getshapeclut(shape) : nullptr;
    if (!water || water[0] != 0x2A || ReadLE16(water + 4) != 256)
      throw Refused{"water palette \"" + d.waterPalettes[k] + "\" has no 256-entry 32-bit palette"};
    // The last light level has the full factor, so a water palette named by the course is
    // converted without dimming.
    for (size_t c = 0; c < 256; ++c) scene.waterPalettes[k][c] = to565(ReadLE32(water + 16 + c * 4), kLightLevels - 1);
  }
  // An object's entry 255 is its clear texel: clear in its own palette too, so draws that blend by the palette's
  // alpha (the near sprites) leave it out as the keyed draws do.
  std::array<uint32_t, 256> objectPalette = scene.palette;
  objectPalette[255] &= 0x00FFFFFFu;
  for (const CourseObjectLine& o : d.objects) {
    ObjectType& type = scene.objectTypes[static_cast<size_t>(o.type)];
    type.present = true;
    type.image = makeImage(file, o.image, objectPalette);
    if (!o.alternate.empty()) type.alternate = makeImage(file, o.alternate, objectPalette);
    type.worldHeight = fixed(o.height);
    // Width over height in 16.16: an image 64 wide and 128 high gives 32768, one half. The hot
    // spot below is a share of the width in the same way, so a centre of 16 in 64 gives 16384.
    type.widthFactor = static_cast<int32_t>(int64_t{type.image.width()} * 65536 / type.image.height());
    type.hotSpotFactor =
        static_cast<int32_t>(int64_t{shapecentrex(type.image.data())} * 65536 / type.image.width());
    type.leftExtent = static_cast<uint8_t>(o.back);
    type.rightExtent = static_cast<uint8_t>(o.forward);
    type.name = o.name;
  }
  for (const CourseHorizonLine& h : d.horizon) {
    HorizonPanel& p = scene.horizon[static_cast<size_t>(scene.horizonCount++)];
    p.image = makeImage(file, h.image, scene.palette);
    if (!h.second.empty()) p.second = makeImage(file, h.second, scene.palette);
    p.surface = static_cast<uint8_t>(h.surface << 4);
    p.shade = static_cast<uint8_t>(h.shade);
    scene.tallestHorizon = std::max({scene.tallestHorizon, p.image.height(), p.second.height()});
  }
  for (const std::string& e : d.skyTop) scene.skyTop.push_back({makeImage(file, e, scene.palette), nullptr});
  for (const std::string& e : d.skyBottom) scene.skyBottom.push_back({makeImage(file, e, scene.palette), nullptr});
  // One texture square for all the sky's images and one for all the horizon pieces: the largest image's side
  // rounded up to a power of two, from 8 to 256.
  auto squareOf = [](int32_t side, const CourseImage& image) {
    while (side < 256 && (side < image.width() || side < image.height())) side *= 2;
    return side;
  };
  // The side starts at 8 and is handed from image to image, so it only grows. A 64 x 40 image
  // doubles it to 64, and one 300 wide stops it at 256.
  scene.skyTextureSide = scene.horizonTextureSide = 8;
  for (const SkyImage& i : scene.skyTop) scene.skyTextureSide = squareOf(scene.skyTextureSide, i.image);
  for (const SkyImage& i : scene.skyBottom) scene.skyTextureSide = squareOf(scene.skyTextureSide, i.image);
  for (int k = 0; k < scene.horizonCount; ++k) {
    const HorizonPanel& p = scene.horizon[static_cast<size_t>(k)];
    scene.horizonTextureSide = squareOf(squareOf(scene.horizonTextureSide, p.image), p.second);
  }
  scene.skyKind = static_cast<uint8_t>(d.skyKind);
  scene.skyDome = d.skyDome;
  scene.keyedSky = d.keyedSky;
  scene.horizonScale = static_cast<float>(d.horizonScale);
  scene.waterReflection = 0xFF000000u | d.reflection;
  // Surface codes are held in the upper four bits throughout the scene, so code 5 is stored as
  // 0x50. LoadCourse shifts this one back for SetCourseWaterSurface.
  scene.secondWater = static_cast<uint8_t>(d.water << 4);
  scene.outOfBounds[0] = static_cast<uint8_t>(d.outOfBounds[0] << 4);
  scene.outOfBounds[1] = static_cast<uint8_t>(d.outOfBounds[1] << 4);
  scene.notOutOfBounds = static_cast<uint8_t>(d.notOutOfBounds << 4);
  scene.noGridSurface = static_cast<uint8_t>(d.noGrid << 4);
  scene.waterLike[0] = static_cast<uint8_t>(d.waterLike[0] << 4);
  scene.waterLike[1] = static_cast<uint8_t>(d.waterLike[1] << 4);
  for (size_t k = 0; k < 16; ++k) scene.lieNames[k] = d.lieNames[k].empty() ? kLieNames[k] : d.lieNames[k];
  scene.loaded = true;
  return scene;
}

// The hole number of a hole-data base name ending in "HOLEnn"; 0 when it does not.
int holeNumberOf(const std::string& base) {
  // Expects a base name without extension: "C:\DATA\COURSES\SEDGEFEN\HOLE12" gives 12.
  // "HOLE12.MIS" is too long, "HOLE7" too short and "HOLE19" out of range, so these give 0.
  const size_t slash = base.find_last_of("\\/");
  const std::string name = slash == std::string::npos ? base : base.substr(slash + 1);
  if (name.size() != 6 || strncasecmp(name.c_str(), "HOLE", 4) != 0) return 0;
  int64_t n = 0;
  return ParseWhole(name.substr(4), 1, kCourseHoles, n) ? static_cast<int>(n) : 0;
}

}  // namespace

bool ReadCourseCard(const CourseRecord& record, CourseCard* out) {
  // Reads a card without making the course current. Unlike LoadCourse it puts no default in place
  // of a missing card but returns false, and `out` is written only on success. A missing DISK.DAT
  // just means no archives to search, while a malformed one fails.
  const std::string location = record.location;
  if (location.empty()) return false;
  std::vector<uint8_t> bytes;
  std::string why;
  CourseDisk disk;
  const std::string diskFile = location + "\\DISK.DAT";
  if (BigFileLoadBytes(nullptr, diskFile.c_str(), bytes) && !ParseDiskFile(bytes.data(), bytes.size(), disk, why))
    return false;
  CourseCard card;
  // A record with 0 holes is read as having 1, and one with 27 as having 18.
  const int holes = std::clamp(static_cast<int>(record.holeCount), 1, kCourseHoles);
  if (!readCourseFile(location, disk, "SCRCARD.ASC", bytes) ||
      !ParseScoreCard(bytes.data(), bytes.size(), holes, card, why))
    return false;
  *out = card;
  return true;
}

int LoadCourse(const CourseRecord& record, std::string* error, std::string* file) {
  // Declared outside the try block so that the handlers can name the file being worked on; it is
  // therefore set before each step that may throw.
  std::string where;
  try {
    LoadedCourse course;
    course.record = record;
    course.location = record.location;
    course.holes = std::clamp(static_cast<int>(record.holeCount), 1, kCourseHoles);
    if (course.location.empty()) throw Refused{"the course has no folder"};
    std::vector<uint8_t> bytes;
    std::string why;

    // A file or archive that is there but damaged is the course's refusal, named as itself.
    CourseFileTrouble trouble;
    const auto read = [&](const std::string& name) {
      // Cleared for each file because archiveHolds keeps the first trouble it finds; one left from
      // an earlier file would otherwise be blamed for this one. The lambda returns false only when
      // there is nothing to report, and otherwise throws with `where` moved to the culprit.
      trouble = {};
      if (readCourseFile(course.location, course.disk, name, bytes, &trouble)) return true;
      if (trouble.path.empty()) return false;
      where = trouble.path;
      throw Refused{trouble.why};
    };
    where = course.location + "\\DISK.DAT";
    // Loaded directly rather than through `read`, as the list of archives is not known until this
    // file is parsed. If it is absent the course has no archives; if it is there but unreadable
    // the course is refused.
    if (BigFileLoadBytes(nullptr, where.c_str(), bytes)) {
      if (!ParseDiskFile(bytes.data(), bytes.size(), course.disk, why)) throw Refused{why};
    } else if (const std::string unreadable = UnreadableFileReason(where); !unreadable.empty()) {
      throw Refused{unreadable};
    }
    where = course.location + "\\SCRCARD.ASC";
    if (read("SCRCARD.ASC")) {
      if (!ParseScoreCard(bytes.data(), bytes.size(), course.holes, course.card, why)) throw Refused{why};
    } else {
      // Without a card each hole gets par 4 and the stroke indexes run 1 to 18 in hole order.
      for (int h = 0; h < kCourseHoles; ++h) course.card.par[h] = 4, course.card.strokeIndex[h] = h + 1;
    }
    where = course.location + "\\gallery.inf";
    if (read("gallery.inf") && !ParseGalleryFile(bytes.data(), bytes.size(), course.gallery, why)) throw Refused{why};
    where = course.location + "\\course.hnf";
    CourseSceneData scene;
    // The description is optional: without it the course still loads, with an empty scene whose
    // `loaded` flag stays as constructed, and the images step is not run.
    if (read("course.hnf")) {
      CourseDescription description;
      if (!ParseCourseDescription(bytes.data(), bytes.size(), description, why)) throw Refused{why};
      std::vector<uint8_t> shapes;
      trouble = {};
      if (!readCourseFile(course.location, course.disk, description.shapes, shapes, &trouble) ||
          shapes.size() > kShapesMax) {
        if (!trouble.path.empty()) {
          where = trouble.path;
          throw Refused{trouble.why};
        }
        // `where` still names course.hnf here, so the message points at the file whose "shapes"
        // line asked for the missing one. A shape file above the size limit ends here too.
        throw Refused{description.shapes + " cannot be read"};
      }
      scene = buildScene(description, shapes, record.folder);
      if (g_imagesStep) g_imagesStep(scene);
    }
    // Everything read: the course becomes current.
    course.loaded = true;
    g_course = std::move(course);
    CurrentCourseScene() = std::move(scene);
    // The hole scene belongs to the course being replaced, so it is emptied until a hole is
    // loaded.
    CurrentHoleScene() = {};
    std::vector<HoleObject>& objects = HoleObjectTable();
    objects.assign(kObjectTypes, {});
    const CourseSceneData& s = CurrentCourseScene();
    for (size_t t = 1; t < kObjectTypes; ++t)
      if (s.objectTypes[t].present) {
        // Each present type refers to itself by number and takes its footprint from the "back" and
        // "forward" values. Entry 0 and absent types stay blank.
        objects[t].shape[0] = static_cast<uint16_t>(t);
        objects[t].footprint[0] = s.objectTypes[t].leftExtent;
        objects[t].footprint[1] = s.objectTypes[t].rightExtent;
      }
    // A stored 0x50 is passed on as code 5, and 0 is passed as 255, the value UnloadCourse also
    // gives.
    SetCourseWaterSurface(s.secondWater ? static_cast<uint8_t>(s.secondWater >> 4) : 255);
    return kCourseLoadOk;
  } catch (const Refused& r) {
    const std::string text = where + ": " + r.why;
    std::fprintf(stderr, "Course refused: %s\n", text.c_str());
    // Both output pointers may be null; the reason still goes to stderr.
    if (error) *error = text;
    if (file) *file = where;
  } catch (const std::bad_alloc&) {
    if (error) *error = where + ": out of memory";
  }
  return kCourseLoadFailed;
}

// Takes effect at the next LoadCourse that finds a description. Null turns the step off, and
// UnloadCourse does not clear it.
void SetCourseImagesStep(CourseImagesStep step) { g_imagesStep = step; }

void UnloadCourse() {
  g_course = {};
  CurrentCourseScene() = {};
  CurrentHoleScene() = {};
  HoleObjectTable().clear();
  SetCourseWaterSurface(255);
}

// A reference to the shared object, so what it shows changes with the next LoadCourse or
// UnloadCourse; copy what must outlast them.
const LoadedCourse& CurrentCourse() { return g_course; }

std::string CourseHoleFile(int hole) {
  // Holes count from 0 here but from 1 in file names: hole 0 gives "HOLE01.MIS". An empty string
  // means no course or no such hole; whether the file exists is not tested.
  if (!g_course.loaded || hole < 0 || hole >= g_course.holes) return {};
  char name[24];
  std::snprintf(name, sizeof name, "HOLE%02d.MIS", hole + 1);
  return g_course.location + "\\" + name;
}

int CoursePar(int hole) {
  // Par 0 stands for a hole without a card entry. That, a number outside the table and no loaded
  // course all give 4.
  if (!g_course.loaded || hole < 0 || hole >= kCourseHoles || g_course.card.par[hole] == 0) return 4;
  return g_course.card.par[hole];
}

int CourseStrokeIndex(int hole) {
  // The fallback is the hole's own place in the round, so hole 4 without an entry gives 5.
  if (!g_course.loaded || hole < 0 || hole >= kCourseHoles || g_course.card.strokeIndex[hole] <= 0) return hole + 1;
  return g_course.card.strokeIndex[hole];
}

int LoadCourseHole(int hole) {
  const std::string file = CourseHoleFile(hole);
  if (file.empty()) return kHoleFileError;
  return LoadHoleData(file);
}

std::string CourseArchiveHolding(const std::string& path) {
  // Asks which archive would supply a file, so a loose file, which is used first, gives an empty
  // result.
  if (!g_course.loaded || g_course.disk.archives.empty() || onDisk(path)) return {};
  const size_t slash = path.find_last_of('\\');
  // Only paths directly inside the course folder qualify, compared without regard to case; a path
  // in a subfolder gives an empty result.
  if (slash == std::string::npos || strcasecmp(path.substr(0, slash).c_str(), g_course.location.c_str()) != 0) return {};
  for (const std::string& archive : g_course.disk.archives) {
    const std::string big = g_course.location + "\\" + archive;
    // No output buffer and no trouble are passed: the entry is only asked for, and a damaged
    // archive that cannot show it is passed over.
    if (archiveHolds(big, path, nullptr)) return big;
  }
  return {};
}

int LoadHoleSceneData(const std::string& base) {
  HoleSceneData& hole = CurrentHoleScene();
  // Emptied first so that nothing of the last hole survives. A missing .HDR file is accepted and
  // leaves the defaults, whereas a malformed one empties the scene again and fails.
  hole = {};
  hole.hole = holeNumberOf(base);
  std::vector<uint8_t> bytes;
  if (BigFileLoadBytes(nullptr, (base + ".HDR").c_str(), bytes)) {
    std::string why;
    if (!ParseHoleHeaderFile(bytes.data(), bytes.size(), hole.header, why)) {
      std::fprintf(stderr, "Hole refused: %s.HDR: %s\n", base.c_str(), why.c_str());
      hole = {};
      return kHoleFileError;
    }
  }
  // The pin comes from the current hole record, so that record must already be the one for `base`
  // when this function is called.
  const HoleRecord& r = CurrentHoleRecord();
  // pinVertex has a slot per hole and only this hole's is filled; a base name without a hole
  // number gives 0 and must not be used as an index.
  if (hole.hole > 0) hole.header.pinVertex[static_cast<size_t>(hole.hole - 1)] = r.pins[0];
  hole.header.waterColour = 0;
  // Runs last because it is handed the scene with its header and pin complete; `loaded` stays
  // false when it fails.
  const int result = BuildHolePreprocessing(hole);
  hole.loaded = result == kHoleOk;
  return result;
}

// The mask keeps the index inside the table for any code, so 16 wraps to "None". Names given by
// the course's own "lie" lines do not show here.
const char* StandardLieName(int code) { return kLieNames[code & 15]; }
