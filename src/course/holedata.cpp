/*
 * Loads one hole's files into the shared terrain grid and the hole record. LoadHoleData picks the
 * archive, checks the magic and the sizes, and lets the header set up the grid before heights and
 * cells are copied in. Marker codes in the cells then become tee, pin and crowd positions, and the
 * level files, the other blocks and the scene data follow. Record, object table and settings are
 * file-wide state, so one hole is held at a time, and the game, the water surface and the object
 * table must be set before a load to count in it. A failure while the files are read frees the
 * grid.
 */
#include "course/holedata.h"

#include "course/courseload.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <cstdio>
#include <new>

#include "course/terrain.h"
#include "framework/core/bigfileio.h"
#include "framework/core/filetrouble.h"
#include "framework/core/services.h"
#include "platformlib/bigfile/bigfile.h"
#include "platformlib/core/byteorder.h"

namespace {

constexpr char kMagicV10[] = "VAVODU HOLE V1.0";
constexpr char kMagicV11[] = "VAVODU HOLE V1.1";
constexpr char kMagicV12[] = "VAVODU HOLE V1.2";
constexpr size_t kMagicBytes = 16;
constexpr size_t kHeaderV1Bytes = 72;
constexpr size_t kHeaderV12Bytes = 76;
// The position of a code here is its tee set: a cell holding 82 belongs to set 2.
constexpr uint8_t kTeeCodes[4] = {80, 81, 82, 91};
constexpr uint8_t kTeeObject = 80;
constexpr char kNotice[] = "Hole data needs to be reprocessed.  Press OK to continue loading the data";

HoleRecord g_record;
// One above the highest object code: the header gives a start value, and harvestMarkers raises it
// when a cell holds a higher code below 0x80.
uint32_t g_objectBound = 0;
std::vector<HoleObject> g_objects;
HoleLoadGame* g_game = nullptr;
// 255 means the course names no water surface of its own.
uint8_t g_waterSurface = 255;
TerrainPreprocessStep g_firstStep = nullptr;
TerrainPreprocessStep g_finalStep = nullptr;

// Without a game the load uses tee set 0, shows that set alone and keeps the crowd.
int selectedTeeSet() { return g_game ? g_game->SelectedTeeSet() : 0; }
bool showsAllTeeSets() { return g_game && g_game->ShowsAllTeeSets(); }
bool showsCrowd() { return !g_game || g_game->ShowsCrowdAndScenery(); }

// A cell index from the header: one outside the grid counts as absent.
uint32_t headerCell(const uint8_t* p) {
  // The bound comes from the grid, so InitTerrainGrid must have run for this hole. Cell 0 doubles
  // as "absent".
  const uint32_t cell = ReadLE32(p);
  return cell < CurrentTerrain().cellCount() ? cell : 0;
}

int readHeader(const uint8_t* data, size_t size, bool v12) {
  if (size < (v12 ? kHeaderV12Bytes : kHeaderV1Bytes)) return kHoleFileError;
  const uint32_t width = ReadLE32(data + 16), depth = ReadLE32(data + 20);
  if (!InitTerrainGrid(width, depth)) return kHoleFileError;
  HoleRecord& r = g_record;
  // The record serves every hole: nothing of the previous hole may linger in it.
  r = HoleRecord{};
  r.width = width;
  r.depth = depth;
  g_objectBound = ReadLE32(data + 24);
  const int tees = v12 ? 4 : 3;
  size_t at = 28;
  for (int k = 0; k < tees; ++k, at += 4) r.teeStart[k] = headerCell(data + at);
  for (int k = 0; k < 4; ++k, at += 4) r.markers[k] = headerCell(data + at);
  for (int k = 0; k < 4; ++k, at += 4) r.pins[k] = headerCell(data + at);
  r.teeSetCount = 0;
  // The count is the highest used slot plus one, not the number of tees present: tees in slots 0
  // and 2 give 3.
  for (int k = 3; k >= 0; --k)
    if (r.teeStart[k] != 0) {
      r.teeSetCount = static_cast<uint32_t>(k + 1);
      break;
    }
  // A selection beyond the hole's sets is replaced by one derived from the width, so it is the
  // same at each load: width 100 with 3 sets selects set 1. A negative selection becomes a huge
  // unsigned number and is replaced too.
  if (!v12 && g_game && r.teeSetCount != 0 && static_cast<uint32_t>(selectedTeeSet()) >= r.teeSetCount)
    g_game->SetSelectedTeeSet(static_cast<int>(width % r.teeSetCount));
  return kHoleOk;
}

// A code past the object table, or one whose entry has no shape, leaves the cell as it was.
// Otherwise the cell gets the code and its surroundings get links, one cell wider than the larger
// footprint: a footprint of 2 by 1 gives radius 3.
void placeObject(uint32_t index, uint8_t code) {
  if (code >= g_objects.size()) return;
  const HoleObject& o = g_objects[code];
  if (o.shape[0] == 0 && o.shape[1] == 0) return;
  TerrainCell(index)[3] = code;
  StampObjectLinks(index, std::max(o.footprint[0], o.footprint[1]) + 1);
}

// A slot holding 0 is free. The preferred slot is tried first, then the first free one; with every
// slot taken the position is not stored.
bool storeInSlots(uint32_t* slots, int count, int preferred, uint32_t index) {
  if (preferred >= 0 && preferred < count && slots[preferred] == 0) {
    slots[preferred] = index;
    return true;
  }
  for (int k = 0; k < count; ++k)
    if (slots[k] == 0) {
      slots[k] = index;
      return true;
    }
  return false;
}

// Visits the cells in index order and sorts their codes into record slots or placed objects.
// Stamping links while the walk goes on is harmless to markers still ahead, because
// StampObjectLinks writes only into cells that hold 0.
void harvestMarkers() {
  TerrainGrid& g = CurrentTerrain();
  HoleRecord& r = g_record;
  const int selected = selectedTeeSet();
  const bool allTees = showsAllTeeSets();
  const bool crowd = showsCrowd();
  const size_t count = g.cellCount();
  for (size_t n = 0; n < count; ++n) {
    const uint32_t i = static_cast<uint32_t>(n);
    uint8_t* cell = TerrainCell(n);
    const uint8_t c = cell[3];
    // Codes from 0x80 up are links, including those stamped around objects placed earlier in this
    // walk.
    if (c == 0 || (c & 0x80)) continue;
    if (c >= g_objectBound) g_objectBound = c + 1u;
    const uint8_t* tee = std::find(std::begin(kTeeCodes), std::end(kTeeCodes), c);
    if (tee != std::end(kTeeCodes)) {
      const int k = static_cast<int>(tee - kTeeCodes);
      // A tee the header already lists keeps its slot. Another one takes the slot of its code or
      // the next free one above: code 81 with slot 1 taken goes to slot 2.
      if (std::find(std::begin(r.teeStart), std::end(r.teeStart), i) == std::end(r.teeStart)) {
        int slot = k;
        while (slot < 4 && r.teeStart[slot] != 0) ++slot;
        if (slot < 4) {
          r.teeStart[slot] = i;
          r.teeSetCount = std::max(r.teeSetCount, static_cast<uint32_t>(slot + 1));
        }
      }
      const bool selectedCode = selected >= 0 && selected < 4 && c == kTeeCodes[selected];
      // Whatever set the tee belongs to, the object placed is the one of code 80.
      if (selectedCode || allTees) placeObject(i, kTeeObject);
      continue;
    }
    if (IsPinMarker(c)) {
      // A pin marker in the cells replaces the position the header gave.
      r.pins[c - kFirstPinMarker] = i;
      placeObject(i, c);
      continue;
    }
    if (crowd && ((c >= 70 && c <= 72) || (c >= 112 && c <= 119))) {
      // Codes 70 to 72 prefer slots 0 to 2 and codes 112 to 119 prefer slots 3 to 10 (112 - 109 =
      // 3). Repeated codes spill into the first free of the 23. When the crowd is hidden, these
      // codes go to placeObject below like ordinary ones.
      storeInSlots(r.crowd, 23, c <= 72 ? c - 70 : c - 109, i);
      cell[3] = 0;
      continue;
    }
    if (crowd && c == 120) {
      storeInSlots(r.marker120, 4, -1, i);
      cell[3] = 0;
      continue;
    }
    placeObject(i, c);
  }
}

void computeWaterLevel() {
  const TerrainGrid& g = CurrentTerrain();
  // `s` has its low four bits cleared, so 0xFF matches no cell. A real surface index moves to the
  // high bits: 3 becomes 0x30.
  const uint8_t courseWater = g_waterSurface == 255 ? 0xFF : static_cast<uint8_t>(g_waterSurface << 4);
  bool anyWater = false, anyLand = false;
  float waterHigh = 0, waterLow = 0, landLow = 0;
  for (size_t i = 0; i < g.cellCount(); ++i) {
    const uint8_t s = g.cells[i * kCellBytes + 2] & 0xF0;
    const float h = TerrainVertexHeight(i);
    if (s == kSurfaceWater || s == courseWater) {
      waterHigh = anyWater ? std::max(waterHigh, h) : h;
      waterLow = anyWater ? std::min(waterLow, h) : h;
      anyWater = true;
    } else {
      landLow = anyLand ? std::min(landLow, h) : h;
      anyLand = true;
    }
  }
  TerrainGrid& grid = CurrentTerrain();
  grid.waterLevel = 0.0f;
  grid.lowLand = false;
  if (!anyWater) return;
  const float level = (waterHigh + waterLow) * 0.5f;
  // The stored value is twice the mean of the highest and lowest water: heights 2 and 4 give 6. A
  // mean of exactly 0 is stored as 0.1, because 0 is what a hole without water gets.
  grid.waterLevel = level == 0.0f ? 0.1f : level * 2.0f;
  // True when the lowest land lies at least 5 below the highest water: water at 4 and land at -1
  // just qualifies.
  grid.lowLand = anyLand && landLow + 5.0f <= waterHigh;
}

// Loads a file, unpacked when it is packed, that must hold at least `need` bytes (need 0: any size) into `out`.
bool loadBlock(const std::string& path, size_t need, std::vector<uint8_t>& out) {
  if (!BigFileLoadBytesUnpacked(nullptr, path.c_str(), out)) return false;
  if (out.size() < need) {
    out.clear();
    return false;
  }
  return true;
}

// The grid size a header names, checked against the files that must fill it before anything is allocated for it.
bool headerFitsFiles(const std::vector<uint8_t>& mis, size_t heightBytes, size_t cellBytes) {
  if (mis.size() < 24) return false;
  // The product is taken in 64 bits: 65536 by 65536 would wrap to 0 in 32. The file sizes are
  // divided below instead of the count being multiplied, so that cannot overflow either.
  const uint64_t count = uint64_t{ReadLE32(mis.data() + 16)} * ReadLE32(mis.data() + 20);
  return count != 0 && heightBytes / 4 >= count && cellBytes / kCellBytes >= count;
}

// True when some chain of link codes runs in a circle. Each cell is settled once: a chain that reaches a settled
// cell stops there, so the check is linear in the cells.
bool hasLinkCycle(const TerrainGrid& g) {
  enum : uint8_t { kUnseen, kOnPath, kSettled };
  std::vector<uint8_t> state(g.cellCount(), kUnseen);
  for (size_t start = 0; start < state.size(); ++start) {
    size_t k = start, next = 0;
    while (state[k] == kUnseen) {
      state[k] = kOnPath;
      if (StepCellLink(g, k, &next) != CellLinkStep::kFollows) break;
      // Meeting a cell of the walk still under way closes a circle, while a settled cell only ends
      // the walk. With links A to B, B to C and C to B, the start at A finds B on the path.
      if (state[next] == kOnPath) return true;
      k = next;
    }
    // Walks the same path again to settle it. Left as on-path, its cells would make a later chain
    // that merely joins them look like a circle.
    for (k = start; state[k] == kOnPath; k = next) {
      state[k] = kSettled;
      if (StepCellLink(g, k, &next) != CellLinkStep::kFollows) break;
    }
  }
  return false;
}

bool fillHeights(const std::vector<uint8_t>& bytes) {
  TerrainGrid& g = CurrentTerrain();
  const size_t count = g.cellCount();
  if (bytes.size() < count * 4) return false;
  const bool hardware = (Facts().hardwareDisplay != 0);
  g.floatHeights = hardware;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t raw = ReadLE32(&bytes[i * 4]);
    // The file holds signed 16.16 numbers and the factor is 1/65536, so 0x00018000 becomes 1.5.
    // The float's bits go into the integer array, and floatHeights tells which of the two forms it
    // holds.
    g.heights[i] = hardware ? std::bit_cast<uint32_t>(static_cast<float>(static_cast<int32_t>(raw)) * 1.52587890625e-05f)
                            : raw;
  }
  return true;
}

// Makes the hole's archive current when there is one on disk (its files are read loose otherwise) and gives the
// previous archive back on every way out of the load.
class ArchiveScope {
 public:
  explicit ArchiveScope(const std::string& path) {
    if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) return;
    // A failed open has still moved the current archive aside; closing brings it back.
    const bool hadArchive = BigFileCurrentArchive() != nullptr;
    refused_ = BigFileOpenArchive(nullptr, path.c_str(), nullptr) != 0;
    // Records that a close is owed, not that the open succeeded.
    open_ = !refused_ || hadArchive;
    if (refused_) {
      why_ = UnreadableFileReason(path);
      if (why_.empty()) why_ = "its directory cannot be read";
    } else {
      why_ = BigFileArchiveDamage();
    }
  }
  bool refused() const { return refused_; }
  // Why what it should hold may be missing from it: it does not open, or it is cut short ("" when it is whole).
  const std::string& why() const { return why_; }
  ~ArchiveScope() { close(); }
  void close() {
    if (open_) BigFileCloseArchive();
    // Cleared so that the destructor does not close a second archive after an explicit close().
    open_ = false;
  }

 private:
  bool open_ = false;
  bool refused_ = false;
  std::string why_;
};

std::string g_refusal;

// A hole refused: the file at fault and why, for the player.
int refuse(const std::string& file, const char* why, int result = kHoleFileError) {
  g_refusal = file + ": " + why;
  std::fprintf(stderr, "Hole refused: %s\n", g_refusal.c_str());
  return result;
}

}  // namespace

const std::string& HoleRefusal() { return g_refusal; }

void StampObjectLinks(uint32_t index, int radius) {
  TerrainGrid& g = CurrentTerrain();
  // Signed 64-bit values let positions left of or above the grid go negative and be clipped, where
  // unsigned ones would wrap.
  const int64_t w = g.width, d = g.depth;
  const int64_t col = index % g.width, row = index / g.width;
  for (int64_t dz = -radius; dz <= radius; ++dz) {
    const int64_t z = row + dz;
    if (z < 0 || z >= d) continue;
    for (int64_t dx = -radius; dx <= radius; ++dx) {
      const int64_t x = col + dx;
      // Keeps a disc without its centre: for radius 2 the offsets (2, 0) and (1, 1) are in, and
      // (2, 1) is out as 5 > 4.
      if (x < 0 || x >= w || (dx == 0 && dz == 0) || dx * dx + dz * dz > int64_t{radius} * radius) continue;
      uint8_t* cell = TerrainCell(static_cast<size_t>(z * w + x));
      // Objects, markers and earlier links stay, so where two discs overlap the first one stamped
      // keeps the cells.
      if (cell[3] != 0) continue;
      uint8_t code;
      // The code is 128 plus the side of the object the cell lies on: 1 for a lower row, 2 for a
      // higher one, 4 for a lower column, 8 for a higher one. One row and one column lower gives
      // 128 + 1 + 4 = 133.
      if (dz < 0) code = dx < 0 ? 133 : (dx == 0 ? 129 : 137);
      else if (dz == 0) code = dx < 0 ? 132 : 136;
      else code = dx < 0 ? 134 : (dx == 0 ? 130 : 138);
      cell[3] = code;
    }
  }
}


HoleRecord& CurrentHoleRecord() { return g_record; }
uint32_t HoleObjectCodeBound() { return g_objectBound; }
std::vector<HoleObject>& HoleObjectTable() { return g_objects; }
// The pointer is kept but not owned: the game must outlive its use here or be replaced by null,
// which brings back the defaults.
void SetHoleLoadGame(HoleLoadGame* game) { g_game = game; }
void SetCourseWaterSurface(uint8_t index) { g_waterSurface = index; }
float HoleWaterLevel() { return CurrentTerrain().waterLevel; }
bool HoleLowLandBelowWater() { return CurrentTerrain().lowLand; }

// A null step is skipped. The result of `first` is not looked at, while that of `final` becomes
// the result of LoadHoleData.
void SetTerrainPreprocessSteps(TerrainPreprocessStep first, TerrainPreprocessStep final) {
  g_firstStep = first;
  g_finalStep = final;
}

// Accepts V1.1 silently and V1.0 after a notice. V1.2 answers false here and is told apart by
// IsHoleDataV12, so a caller needs both tests before it refuses a file.
bool CheckHoleDataMagic(const uint8_t* data, size_t size) {
  if (!data || size < kMagicBytes) return false;
  if (std::memcmp(data, kMagicV11, kMagicBytes) == 0) return true;
  if (std::memcmp(data, kMagicV10, kMagicBytes) != 0) return false;
  FrontEndProvider& frontEnd = *Svc().frontEnd;
  frontEnd.SetBusy(false);
  const bool suppressed = frontEnd.DialogsSuppressed();
  // Suppression is lifted so that the notice appears, then put back as it was.
  frontEnd.SuppressDialogs(false);
  frontEnd.ShowNotice(kNotice);
  frontEnd.SuppressDialogs(suppressed);
  frontEnd.SetBusy(true);
  return true;
}

bool IsHoleDataV12(const uint8_t* data, size_t size) {
  return data && size >= kMagicBytes && std::memcmp(data, kMagicV12, kMagicBytes) == 0;
}

int ReadHoleHeaderV1(const uint8_t* data, size_t size) { return readHeader(data, size, false); }
int ReadHoleHeaderV12(const uint8_t* data, size_t size) { return readHeader(data, size, true); }

namespace {
// Frees the grid on every way out of a load that did not finish, so a damaged hole holds no memory.
class TerrainOnFailure {
 public:
  ~TerrainOnFailure() {
    if (!kept_) FreeHoleTerrain();
  }
  void keep() { kept_ = true; }

 private:
  bool kept_ = false;
};
}  // namespace

int LoadHoleData(const std::string& fileName) {
  const size_t slash = fileName.find_last_of("/\\");
  const size_t point = fileName.rfind('.');
  // A point before the last slash belongs to a folder name: "C:\A.B\HOLE02" has no extension.
  if (point == std::string::npos || (slash != std::string::npos && point < slash)) return kHoleNoExtension;
  const std::string base = fileName.substr(0, point);
  // The hole's own archive, else the course archive that holds its files (when they are not loose).
  std::string archivePath = base + ".viv";
  if (GetFileAttributesA(archivePath.c_str()) == INVALID_FILE_ATTRIBUTES) {
    // The .MIS file stands for the whole set: the archive that holds it is the one opened for the
    // others.
    const std::string courseArchive = CourseArchiveHolding(base + ".MIS");
    if (!courseArchive.empty()) archivePath = courseArchive;
  }
  ArchiveScope archive(archivePath);
  g_refusal.clear();
  // What is missing from a refused or cut archive is the archive's fault; a file of the archive is named in it.
  const auto fault = [&](const std::string& file) {
    return archive.why().empty() ? BigFileEntryName(nullptr, file.c_str()) : archivePath;
  };
  const char* const missing = archive.why().empty() ? "missing or unreadable" : archive.why().c_str();

  TerrainOnFailure guard;
  try {
    int result;
    std::vector<uint8_t> heights, cells;
    {
      std::vector<uint8_t> mis;
      if (!BigFileLoadBytesUnpacked(nullptr, (base + ".MIS").c_str(), mis))
        return refuse(fault(base + ".MIS"), missing);
      const bool v11 = CheckHoleDataMagic(mis.data(), mis.size());
      if (!v11 && !IsHoleDataV12(mis.data(), mis.size()))
        return refuse(fault(base + ".MIS"), "not hole data", kHoleBadMagic);
      if (!loadBlock(base + ".QZH", 0, heights)) return refuse(fault(base + ".QZH"), missing);
      if (!loadBlock(base + ".QF1", 0, cells)) return refuse(fault(base + ".QF1"), missing);
      if (!headerFitsFiles(mis, heights.size(), cells.size())) {
        // A packed file that does not unpack comes as its packed bytes, too few for the grid: the fault is its own.
        for (const auto& [file, bytes] : {std::pair{".QZH", &heights}, std::pair{".QF1", &cells}})
          if (getunpacksizen(bytes->data(), bytes->size()) != 0) return refuse(fault(base + file), "it does not unpack");
        return refuse(fault(base + ".MIS"), "its grid does not fit the height and cell files");
      }
      result = v11 ? ReadHoleHeaderV1(mis.data(), mis.size()) : ReadHoleHeaderV12(mis.data(), mis.size());
    }
    if (result != kHoleOk) return refuse(fault(base + ".MIS"), "its header is damaged", result);

    TerrainGrid& g = CurrentTerrain();
    if (!fillHeights(heights)) return refuse(fault(base + ".QZH"), "heights out of range");
    heights = {};
    // The cell file may be longer than the grid; what follows the last cell is ignored.
    // headerFitsFiles has made sure it is not shorter.
    std::copy(cells.begin(), cells.begin() + static_cast<std::ptrdiff_t>(g.cellCount() * kCellBytes), g.cells.begin());
    cells = {};
    // Tests the links as the file gives them, before harvestMarkers stamps more; following a
    // circle would never end.
    if (hasLinkCycle(g)) return refuse(fault(base + ".QF1"), "its object links run in a circle");
    harvestMarkers();
    if (g_firstStep) g_firstStep();
    if ((Facts().hardwareDisplay != 0)) computeWaterLevel();
    else g.waterLevel = 0.0f, g.lowLand = false;

    static const char* const kLevelFiles[3] = {".QF2", ".QF4", ".QF8"};
    for (int l = 0; l < 3; ++l) {
      // The steps are 2, 4 and 8 cells, matching the extensions, and each file must fill its
      // reduced grid.
      const uint32_t s = 2u << l;
      const size_t need = static_cast<size_t>(TerrainLevelSize(g.width, s)) * TerrainLevelSize(g.depth, s) * kCellBytes;
      if (!loadBlock(base + kLevelFiles[l], need, g.levelCells[l]))
        return refuse(fault(base + kLevelFiles[l]), "missing, unreadable or short");
    }

    HoleRecord& r = g_record;
    if (showsAllTeeSets()) {
      for (uint32_t cell : r.teeStart)
        if (cell != 0) TerrainCell(cell)[3] = kTeeObject;
    } else {
      // All tee cells are cleared before the selected one is written: if two sets shared a cell,
      // clearing later could wipe the tee just shown.
      for (uint32_t cell : r.teeStart)
        if (cell != 0) TerrainCell(cell)[3] = 0;
      const int selected = selectedTeeSet();
      if (selected >= 0 && selected < 4 && r.teeStart[selected] != 0) TerrainCell(r.teeStart[selected])[3] = kTeeObject;
    }

    for (const auto& [extension, block] : {std::pair<const char*, std::vector<uint8_t>*>{".QMD", &g.detailTiles},
                                           {".QMT", &g.maskPairs}, {".QMB", &g.runMasks}, {".QM2", &g.rendererBlock}})
      if (!loadBlock(base + extension, 0, *block)) return refuse(fault(base + extension), missing);
    const int scene = LoadHoleSceneData(base);
    if (scene != kHoleOk) {
      if (g_refusal.empty()) g_refusal = base + ": its scene data is damaged";
      return scene;
    }
  } catch (const std::bad_alloc&) {
    // The guard stands outside the try block, so this return frees the grid as well.
    return kHoleFileError;
  }
  // From here the grid stays, even when the final step reports an error. The previous archive is
  // current again before that step runs.
  guard.keep();
  archive.close();
  return g_finalStep ? g_finalStep() : kHoleOk;
}
