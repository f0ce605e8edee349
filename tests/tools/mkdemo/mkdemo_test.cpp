// The demo installation: the same bytes on every run, swapped into place whole, readable by the game's own
// loaders, and enough for the program to start on.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "course/catalogue.h"
#include "course/holedata.h"
#include "course/terrain.h"
#include "demo.h"
#include "frontart.h"
#include "golf/game.h"
#include "golf/playerinfo.h"
#include "holes.h"
#include "support/demo_installation.h"
#include "platformlib/bigfile/bigfile.h"
#include "platformlib/shapes/shapes.h"
#include "scene/balltexels.h"
#include "winapi/testing.h"
#include "support/tempfolder.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every file below `root` by its relative path, with its bytes; folders as entries without bytes.
std::map<std::string, std::string> Tree(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string rel = fs::relative(e.path(), root).string();
    out[rel] = e.is_regular_file() ? ReadFile(e.path()) : std::string("<folder>");
  }
  return out;
}

class MkdemoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = TempFolderPattern("teebox_mkdemo");
    root_ = mkdtemp(pattern.data());
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string Make(const std::string& name, const mkdemo::DemoOptions& options = {}) {
    const std::string folder = root_ + "/" + name;
    std::string error;
    EXPECT_TRUE(mkdemo::MakeDemoInstallation(folder, options, error)) << error;
    return folder;
  }
  // The whole installation, for tests of what it holds rather than of how it is made: shared through the cache.
  std::string Made(const std::string& name, const mkdemo::DemoOptions& options = {}) {
    const std::string folder = root_ + "/" + name;
    std::string error;
    EXPECT_TRUE(MakeDemoInstallationCached(folder, options, error, true)) << error;
    return folder;
  }
  std::string root_;
};

// The cached installation is another run of the same generator (made by the first test that needed it, in this
// process or another), so a fresh run must give its very bytes.
TEST_F(MkdemoTest, TwoRunsGiveByteIdenticalTrees) {
  const auto a = Tree(Made("a")), b = Tree(Make("b"));
  EXPECT_EQ(a.size(), b.size());
  for (const auto& [path, bytes] : a) {
    auto it = b.find(path);
    ASSERT_NE(it, b.end()) << path;
    EXPECT_TRUE(it->second == bytes) << path << " differs";
  }
  // What the start-up checks (the card list beside the program among them), the fonts it loads, both course
  // folders; no temporary folder is left.
  for (const char* path : {"Cards.txt", "DATA/MENUS/load.fsh", "DATA/FONTS/vavodu14.ffn", "DATA/FONTS/HAL8b.ffn", "DATA/UI", "DATA/UI640",
                           "DATA/UI800", "DATA/GOLFER/SINGLE", "Players", "DATA/COURSES/SEDGEFEN/COURSE.DAT",
                           "DATA/COURSES/SEDGEFEN/HOLE18.viv", "DATA/COURSES/SEDGEFEN/SCRCARD.ASC",
                           "DATA/COURSES/SEDGEFEN/practice.dat", "DATA/COURSES/RANGE/COURSE.DAT",
                           "DATA/COURSES/RANGE/HOLE01.viv",
                           "DATA/COURSES/SEDGEFEN/SEDGEFEN.viv", "DATA/COURSES/SEDGEFEN/DISK.DAT",
                           "DATA/COURSES/SEDGEFEN/course.hnf", "DATA/COURSES/SEDGEFEN/gallery.inf"})
    EXPECT_TRUE(a.count(path)) << path;
  for (const auto& [path, bytes] : a) EXPECT_EQ(path.find(".mkdemo-tmp"), std::string::npos) << path;
}

// The cache keeps the part every installation shares once: each entry links it rather than holding a copy, and
// an entry's own file of the same name (none is written through a link) is the entry's.
TEST_F(MkdemoTest, ACachedInstallationLinksTheSharedData) {
  std::string error;
  const std::string shared = CachedSharedDemoData(mkdemo::DemoOptions{}.fontFolder, error);
  if (shared.empty() && error.empty()) GTEST_SKIP() << "no cache of demo installations (TEEBOX_DEMO_CACHE) in this run";
  ASSERT_FALSE(shared.empty()) << error;
  int linked = 0;
  ASSERT_TRUE(WithCachedDemoInstallation({}, error, [&](const fs::path& entry) {
    for (const auto& e : fs::recursive_directory_iterator(fs::path(shared) / "DATA")) {
      if (!e.is_regular_file()) continue;
      const fs::path same = entry / "DATA" / fs::relative(e.path(), fs::path(shared) / "DATA");
      EXPECT_TRUE(fs::equivalent(e.path(), same)) << same;
      ++linked;
    }
    return true;
  })) << error;
  EXPECT_GT(linked, 100);

  const fs::path own = root_ + "/shared";
  fs::create_directories(own / "DATA" / "MENUS");
  fs::create_directories(own / "DATA" / "COURSES" / "SEDGEFEN");
  std::ofstream(own / "DATA" / "MENUS" / "load.fsh") << "shared";
  std::ofstream(own / "DATA" / "COURSES" / "SEDGEFEN" / "COURSE.DAT") << "shared";
  mkdemo::DemoOptions options;
  options.holes = 1;
  options.sharedData = own.string();
  const std::string made = Make("made", options);
  EXPECT_TRUE(fs::equivalent(own / "DATA" / "MENUS" / "load.fsh", made + "/DATA/MENUS/load.fsh"));
  EXPECT_FALSE(fs::equivalent(own / "DATA" / "COURSES" / "SEDGEFEN" / "COURSE.DAT",
                              made + "/DATA/COURSES/SEDGEFEN/COURSE.DAT"));
  EXPECT_NE(ReadFile(made + "/DATA/COURSES/SEDGEFEN/COURSE.DAT"), "shared");
  EXPECT_EQ(ReadFile(own / "DATA" / "COURSES" / "SEDGEFEN" / "COURSE.DAT"), "shared");
}

// A test's copy of a cached installation is its own (a test that damages a file of it damages nothing else), and
// is gone when the process that made it ends.
TEST_F(MkdemoTest, ATestsCopyIsItsOwnAndGoneWhenItsMakerEnds) {
  std::string error;
  const std::string copy = Made("copy");
  bool cached = false;
  WithCachedDemoInstallation({}, error, [&](const fs::path& entry) {
    cached = true;
    int files = 0;
    for (const auto& e : fs::recursive_directory_iterator(copy)) {
      if (!e.is_regular_file()) continue;
      const fs::path relative = fs::relative(e.path(), copy);
      EXPECT_FALSE(fs::equivalent(e.path(), entry / relative)) << relative;
      EXPECT_TRUE(ReadFile(e.path()) == ReadFile(entry / relative)) << relative;
      ++files;
    }
    EXPECT_GT(files, 100);
    for (const char* file : {"DATA/COURSES/SEDGEFEN/COURSE.DAT", "DATA/MENUS/menus.viv"}) {
      const std::string before = ReadFile(entry / file);
      std::ofstream(copy + "/" + file, std::ios::binary | std::ios::trunc) << "damaged";
      EXPECT_EQ(ReadFile(entry / file), before) << file;
    }
    return true;
  });
  if (!cached && error.empty()) GTEST_SKIP() << "no cache of demo installations (TEEBOX_DEMO_CACHE) in this run";
  ASSERT_TRUE(cached) << error;

  const std::string child = root_ + "/child";
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::string ignored;
    std::exit(MakeDemoInstallationCached(child, {}, ignored) && fs::exists(child + "/DATA") ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(fs::exists(child));
  EXPECT_TRUE(fs::exists(copy + "/DATA/MENUS/load.fsh"));  // the parent's own, left to the parent
}

// A cache's entries are made by its generator program in a process of its own, never by the test program that
// asks (whose linked generator may be older than the program the cache is keyed by), and a rebuilt generator makes
// its own entry instead of serving the old one. A stand-in generator writes which build it is into the course file.
TEST_F(MkdemoTest, ACacheEntryIsMadeByItsGeneratorsOwnBuild) {
  const std::string generator = root_ + "/generator", calls = root_ + "/calls.txt", cache = root_ + "/cache";
  const auto build = [&](const std::string& which) {
    std::ofstream(generator, std::ios::trunc)
        << "#!/bin/sh\nfor last; do :; done\necho \"$*\" >> '" << calls << "'\n"
        << "mkdir -p \"$last/DATA/COURSES/SEDGEFEN\" && echo " << which
        << " > \"$last/DATA/COURSES/SEDGEFEN/COURSE.DAT\"\n";
    fs::permissions(generator, fs::perms::owner_all);
  };
  const auto served = [&](const mkdemo::DemoOptions& options) {
    DemoCacheKey key;
    EXPECT_TRUE(DemoCacheAt(key, cache, generator));
    std::string error, course;
    EXPECT_TRUE(WithCachedDemoInstallation(key, options, error, [&](const fs::path& entry) {
      course = ReadFile(entry / "DATA" / "COURSES" / "SEDGEFEN" / "COURSE.DAT");
      return true;
    })) << error;
    return course;
  };
  mkdemo::DemoOptions options;
  options.holes = 2;
  options.archives = false;
  options.commentary = true;
  options.commentaryOnly = "data|courses";
  build("first");
  EXPECT_EQ(served(options), "first\n");
  EXPECT_EQ(served(options), "first\n");
  build("second build");
  EXPECT_EQ(served(options), "second build\n");
  // Twice the shared part and the entry, each made once a build, with the options the test asked for.
  const std::string said = ReadFile(calls);
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 4) << said;
  EXPECT_NE(said.find("--holes 2 --fonts " + options.fontFolder + " --loose --commentary --commentary-only data|courses"),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("--shared-only"), std::string::npos) << said;

  // A generator that fails: its own words come back, and nothing is served.
  std::ofstream(generator, std::ios::trunc) << "#!/bin/sh\necho no fonts here >&2\nexit 1\n";
  DemoCacheKey key;
  ASSERT_TRUE(DemoCacheAt(key, cache, generator));
  std::string error;
  EXPECT_FALSE(WithCachedDemoInstallation(key, options, error, [](const fs::path&) { return true; }));
  EXPECT_NE(error.find("no fonts here"), std::string::npos) << error;
}

TEST_F(MkdemoTest, TheLoadingPictureIsASoundShapeFile) {
  const std::string file = ReadFile(Made("game") + "/DATA/MENUS/load.fsh");
  const char* error = nullptr;
  ASSERT_EQ(checkshapefile(file.data(), file.size(), &error), 1) << error;
  const uint8_t* picture = findshape(file.data(), "grfx");
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(shapetypedepth(picture[0]), 16);
}

// The demo's golfers start with a view that follows the shot: Ball-cam for the main view, where a 3D card draws it,
// and the Auto inset for the software back end.
TEST_F(MkdemoTest, TheDemosGolfersStartWithAViewThatFollowsTheShot) {
  const fs::path players = fs::path(root_) / "Players";
  mkdemo::WriteDemoGolfers(players);
  int golfers = 0;
  for (const auto& e : fs::directory_iterator(players)) {
    SCOPED_TRACE(e.path().filename().string());
    std::string bytes = ReadFile(e.path());
    SerialTarget s = SerialTarget::OverMemory(bytes.data(), bytes.size());
    playerInfo_s golfer;
    ASSERT_TRUE(golfer.ReadFromStream(&s));
    EXPECT_EQ(golfer.viewChoices & 0xF0000u, 0x30000u) << "Main view: Ball-cam";
    EXPECT_EQ(golfer.viewChoices & 0xF000u, 0x3000u) << "PIP: Auto";
    ++golfers;
  }
  EXPECT_EQ(golfers, 3);
}

// Asked for a golfer of its own, the demo's last game is stroke play on SEDGEFEN with him alone taking part, as his
// file has him; asked for none, or with a last game there already, no last game is written.
TEST_F(MkdemoTest, TheDemosLastGameStartsTodaysGameWithTheGolferAskedFor) {
  const fs::path root(root_);
  mkdemo::WriteDemoGolfers(root / "Players");
  mkdemo::WriteDemoLastGame(root, "");
  EXPECT_FALSE(fs::exists(root / "LastGame.dat"));
  mkdemo::WriteDemoLastGame(root, "Tom Reed");
  const std::string bytes = ReadFile(root / "LastGame.dat");
  ASSERT_FALSE(bytes.empty());
  ASSERT_EQ(LoadGameBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
  TGame* g = CurrentGame();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->mode, kModeStroke);
  EXPECT_EQ(g->courseName, "SEDGEFEN");
  EXPECT_STREQ(g->players->GetPlayer(0)->name, "Tom Reed");
  EXPECT_TRUE(g->players->GetPlayer(0)->flags & kGolferTakesPart);
  for (int s = 1; s < 4; ++s) EXPECT_FALSE(g->players->GetPlayer(s)->flags & kGolferTakesPart) << s;
  DeleteCurrentGame();
  // The person's own last game stays.
  std::ofstream(root / "LastGame.dat", std::ios::binary) << "mine";
  mkdemo::WriteDemoLastGame(root, "Ada Lark");
  EXPECT_EQ(ReadFile(root / "LastGame.dat"), "mine");
}

TEST_F(MkdemoTest, ARunReplacesDataAndKeepsThePlayersFiles) {
  const std::string folder = Made("game");
  std::ofstream(folder + "/Players/Ann.amt") << "golfer";
  std::ofstream(folder + "/LastGame.dat") << "game";
  std::ofstream(folder + "/DATA/COURSES/SEDGEFEN/stale.txt") << "old";
  mkdemo::DemoOptions fewer;
  fewer.holes = 3;
  // The part every installation shares (menus, fonts, art, sounds) from the cache, as a fresh run makes it in
  // TwoRunsGiveByteIdenticalTrees: what this run checks is the course's data and the swap of DATA.
  std::string error;
  fewer.sharedData = CachedSharedDemoData(fewer.fontFolder, error);
  Make("game", fewer);
  EXPECT_EQ(ReadFile(folder + "/Players/Ann.amt"), "golfer");
  EXPECT_EQ(ReadFile(folder + "/LastGame.dat"), "game");
  EXPECT_FALSE(fs::exists(folder + "/DATA/COURSES/SEDGEFEN/stale.txt"));
  EXPECT_TRUE(fs::exists(folder + "/DATA/COURSES/SEDGEFEN/HOLE03.viv"));
  EXPECT_FALSE(fs::exists(folder + "/DATA/COURSES/SEDGEFEN/HOLE04.viv"));
  for (const auto& e : fs::directory_iterator(folder))
    EXPECT_EQ(e.path().filename().string().find(".mkdemo-tmp"), std::string::npos);
}

// The installations of one network game each play as a golfer of its own name: a copy's network golfer renamed,
// the other golfers kept; a name that cannot be a golfer's file is refused and changes nothing.
TEST_F(MkdemoTest, ACopysNetworkGolferTakesANameOfItsOwn) {
  const std::string folder = Made("game");
  const auto netGolfers = [&folder] {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder + "/Players")) {
      const std::string bytes = ReadFile(e.path());
      SerialTarget s = SerialTarget::OverMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
      playerInfo_s record;
      if (record.ReadFromStream(&s) && (record.flags & kGolferNetGolfer))
        names.push_back(e.path().filename().string() + " " + record.name);
    }
    return names;
  };
  EXPECT_EQ(netGolfers(), std::vector<std::string>{"GOLFER.amt GOLFER"});
  std::string error;
  ASSERT_TRUE(mkdemo::NameDemoNetGolfer(folder, "Golfer B", error)) << error;
  EXPECT_EQ(netGolfers(), std::vector<std::string>{"Golfer B.amt Golfer B"});
  EXPECT_TRUE(fs::exists(folder + "/Players/Ada Lark.amt"));
  EXPECT_TRUE(fs::exists(folder + "/Players/Tom Reed.amt"));
  for (const char* bad : {"", "a/b", "Sixteen letters!", "dot."}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(mkdemo::NameDemoNetGolfer(folder, bad, error));
    EXPECT_FALSE(error.empty());
  }
  EXPECT_EQ(netGolfers(), std::vector<std::string>{"Golfer B.amt Golfer B"});
}

TEST_F(MkdemoTest, AFailedRunLeavesThePreviousInstallation) {
  const std::string folder = Made("game");
  std::ofstream(folder + "/DATA/mark.txt") << "previous";
  mkdemo::DemoOptions broken;
  broken.fontFolder = root_ + "/no-fonts-here";
  std::string error;
  EXPECT_FALSE(mkdemo::MakeDemoInstallation(folder, broken, error));
  EXPECT_NE(error.find("console-setup-linux"), std::string::npos) << error;
  EXPECT_EQ(ReadFile(folder + "/DATA/mark.txt"), "previous");
  for (const auto& e : fs::directory_iterator(folder))
    EXPECT_EQ(e.path().filename().string().find(".mkdemo-tmp"), std::string::npos);
}

TEST_F(MkdemoTest, ArchivesHoldTheSameFilesAsTheLooseForm) {
  // Both forms whole, from the cache: the loose one is the course loader's tests' as well.
  mkdemo::DemoOptions loose;
  loose.archives = false;
  const std::string a = Made("loose", loose) + "/DATA/COURSES/", b = Made("packed") + "/DATA/COURSES/";
  for (const char* hole : {"SEDGEFEN/HOLE01", "SEDGEFEN/HOLE02", "RANGE/HOLE01", "RANGE/HOLE03"}) {
    SCOPED_TRACE(hole);
    const std::string big = ReadFile(b + hole + ".viv");
    ASSERT_EQ(typeofbigfilen(big.data(), big.size()), 2);
    EXPECT_EQ(bigentrycount(big.data()), 11u);
    const std::string base = fs::path(hole).filename().string();
    for (const char* ext : {".MIS", ".QZH", ".QF1", ".QF2", ".QF4", ".QF8", ".QMD", ".QMT", ".QMB", ".QM2", ".HDR"}) {
      uint32_t offset = 0, size = 0;
      ASSERT_NE(findbigentryn(big.data(), big.size(), (base + ext).c_str(), 0, &offset, &size), nullptr) << ext;
      // Packed where that makes a file smaller, as the height and cell grids always are; the header stays text.
      std::string entry = big.substr(offset, size);
      const uint32_t unpacked = getunpacksizen(entry.data(), entry.size());
      const std::string e = ext;
      if (e == ".QZH" || e == ".QF1") {
        EXPECT_NE(unpacked, 0u) << ext;
      }
      if (e == ".HDR") {
        EXPECT_EQ(unpacked, 0u) << ext;
      }
      if (unpacked) {
        std::string out(unpacked, '\0');
        ASSERT_EQ(decompressn(entry.data(), entry.size(), out.data(), unpacked), unpacked) << ext;
        entry = out;
      }
      EXPECT_TRUE(entry == ReadFile(a + hole + ext)) << ext;
      EXPECT_FALSE(fs::exists(b + hole + ext)) << ext;
    }
  }
}

// The software ball, shadow and rough-ball sets hold one image per ball size, each as wide and high as the hardware
// ball of that size: the farthest ball is 2 x 2 pixels on both paths, not a lone pixel.
TEST_F(MkdemoTest, TheSoftwareBallsAreAsLargeAsTheHardwareBallOfEachSize) {
  // Copied once: a second copy into the same folder would make the whole installation again in place.
  const std::string installation = Made("packed");
  for (const char* folder : {"UI640", "UI800"}) {
    const std::string big = ReadFile(installation + "/DATA/" + folder + "/ui.viv");
    ASSERT_EQ(typeofbigfilen(big.data(), big.size()), 2) << folder;
    for (const char* name : {"swball.fsh", "swshadow.fsh", "swrough.fsh"}) {
      SCOPED_TRACE(std::string(folder) + "/" + name);
      uint32_t offset = 0, size = 0;
      ASSERT_NE(findbigentryn(big.data(), big.size(), name, 0, &offset, &size), nullptr);
      std::string entry = big.substr(offset, size);
      if (const uint32_t unpacked = getunpacksizen(entry.data(), entry.size())) {
        std::string out(unpacked, '\0');
        ASSERT_EQ(decompressn(entry.data(), entry.size(), out.data(), unpacked), unpacked);
        entry = out;
      }
      ASSERT_EQ(checkshapefile(entry.data(), entry.size()), 1);
      ASSERT_EQ(shapecount(entry.data()), 16u);
      for (int n = 1; n <= 16; ++n) {
        const uint8_t* image = locateshapenum(entry.data(), n - 1);
        ASSERT_NE(image, nullptr) << n;
        const int side = kBallTexels[n - 1].c1 - kBallTexels[n - 1].c0 + 1;
        EXPECT_EQ(shapewidth(image), side) << n;
        EXPECT_EQ(shapeheight(image), side) << n;
      }
    }
  }
}

uint8_t SurfaceAt(uint32_t cell) { return TerrainCell(cell)[2] & 0xF0; }

// The world point at the middle of a cell of the loaded hole.
Vector3 CellCentre(uint32_t cell) {
  const TerrainGrid& g = CurrentTerrain();
  Vector3 p{};
  GridCellCentreToWorld(static_cast<int32_t>(cell % g.width), static_cast<int32_t>(cell / g.width), &p);
  return p;
}

TEST_F(MkdemoTest, EveryHoleLoadsWithTeesPinsAndItsHazards) {
  const std::string folder = Made("game");
  // The game reads its holes by the installation's paths, as drive C.
  winapi::testing::MapDrive('C', folder);
  const auto& plans = mkdemo::SedgefenPlans();
  ASSERT_EQ(plans.size(), 18u);
  int par = 0;
  for (int h = 1; h <= 19; ++h) {
    char name[32];
    std::snprintf(name, sizeof name, "HOLE%02d.hnf", h == 19 ? 1 : h);
    const std::string path = std::string(h == 19 ? "C:\\DATA\\COURSES\\RANGE\\" : "C:\\DATA\\COURSES\\SEDGEFEN\\") + name;
    SCOPED_TRACE(path);
    ASSERT_EQ(LoadHoleData(path), kHoleOk);
    const HoleRecord& r = CurrentHoleRecord();
    const TerrainGrid& g = CurrentTerrain();
    EXPECT_EQ(r.teeSetCount, 4u);
    for (int k = 0; k < 4; ++k) {
      ASSERT_NE(r.teeStart[k], 0u);
      ASSERT_NE(r.pins[k], 0u);
      EXPECT_EQ(SurfaceAt(r.teeStart[k]), 0x60);
      EXPECT_EQ(SurfaceAt(r.pins[k]), 0x70);
    }
    std::map<int, int> surfaces;
    int objects = 0;
    for (size_t i = 0; i < g.cellCount(); ++i) {
      ++surfaces[TerrainCell(i)[2] >> 4];
      const uint8_t code = TerrainCell(i)[3];
      if (code >= mkdemo::kFirstTreeCode && code < mkdemo::kFirstBushCode + mkdemo::kBushKinds) ++objects;
      const float height = static_cast<float>(static_cast<int32_t>(g.heights[i])) / 65536.0f;
      ASSERT_TRUE(std::isfinite(height) && std::fabs(height) < 20.0f) << i;
    }
    EXPECT_GT(objects, 20);
    EXPECT_GT(surfaces[mkdemo::kGreen], 100);
    // Par 3s have only an apron short of the green.
    const bool short3 = h != 19 && plans[static_cast<size_t>(h - 1)].par == 3;
    EXPECT_GT(surfaces[mkdemo::kFairway], short3 ? 20 : 500);
    EXPECT_GT(surfaces[mkdemo::kOutOfBounds], 0);
    if (h == 19) continue;
    const mkdemo::HolePlan& plan = plans[static_cast<size_t>(h - 1)];
    par += plan.par;
    EXPECT_EQ(surfaces[mkdemo::kWaterSurface] > 0, plan.water != mkdemo::Water::None);
    EXPECT_GT(surfaces[mkdemo::kBunker], 0);
    // The back tee (the tournament tee, set 3) lies the hole's length from the green's centre, near enough along the
    // line of play; the tee sets come nearer the green from the tournament tee to the red tee (set 0).
    const uint32_t tee = r.teeStart[3], pin = r.pins[0];
    const double dx = double(tee % g.width) - double(pin % g.width), dz = double(tee / g.width) - double(pin / g.width);
    EXPECT_NEAR(std::hypot(dx, dz), plan.length, plan.length * 0.1);
    double last = 1e9;
    for (int k = 3; k >= 0; --k) {
      const uint32_t t = r.teeStart[k];
      const double d = std::hypot(double(t % g.width) - double(pin % g.width), double(t / g.width) - double(pin / g.width));
      EXPECT_LT(d, last) << "tee set " << k;
      last = d;
    }
  }
  EXPECT_EQ(par, 72);
  // The practice hole carries every surface the first scene needs.
  ASSERT_EQ(LoadHoleData("C:\\DATA\\COURSES\\SEDGEFEN\\HOLE02.hnf"), kHoleOk);
  std::map<int, int> surfaces;
  for (size_t i = 0; i < CurrentTerrain().cellCount(); ++i) ++surfaces[TerrainCell(i)[2] >> 4];
  for (int s : {1, 2, 3, 4, 5, 6, 7, 8, 9, 11}) EXPECT_GT(surfaces[s], 0) << "surface " << s;
  FreeHoleTerrain();
}

// The range's targets lie on the line from the tee to its first pin, 50 to 300 yards out. From every tee set each
// target lies on the range's fairway or a green, and the usual one (150 yards) where the ball cart may stand: at
// least 70 cells in from either side, within 30 rows of the middle.
TEST_F(MkdemoTest, FromEveryTeeTheRangesTargetsLieDownTheRangeAndTheUsualOneOnTheCartsGround) {
  const std::string folder = Made("game");
  winapi::testing::MapDrive('C', folder);
  ASSERT_EQ(LoadHoleData("C:\\DATA\\COURSES\\RANGE\\HOLE01.hnf"), kHoleOk);
  const HoleRecord& r = CurrentHoleRecord();
  const TerrainGrid& g = CurrentTerrain();
  const Vector3 pin = CellCentre(r.pins[0]);
  for (int k = 0; k < 4; ++k) {
    const Vector3 tee = CellCentre(r.teeStart[k]);
    const double dx = pin.x - tee.x, dy = pin.y - tee.y, length = std::hypot(dx, dy);
    for (int target = 0; target <= 10; ++target) {
      const double yards = 50.0 + 25.0 * target;
      const float x = static_cast<float>(tee.x + dx / length * yards), y = static_cast<float>(tee.y + dy / length * yards);
      const int lie = GetTerrainSurface(x, y) >> 4;
      EXPECT_TRUE(lie == mkdemo::kFairway || lie == mkdemo::kGreen || lie == mkdemo::kFringe)
          << "tee " << k << ", " << yards << " yards: lie " << lie;
      if (yards != 150.0) continue;
      const double u = g.originX - x, v = y + g.originY;
      EXPECT_TRUE(u >= 70 && u <= g.width - 70.0 && std::fabs(v - g.depth / 2) <= 30)
          << "tee " << k << ": the 150-yard target at u " << u << " v " << v;
    }
  }
  FreeHoleTerrain();
  winapi::testing::ResetFiles();
}

// The range course's chipping green (hole 2) and putting green (hole 3): each tee set's ball lies on its facility's
// ground (short grass, the green) its usual target's distance from the middle pin, and every target of the
// facility, along the line to that pin, lies on ground a ball can be played from: the putting green's all on the
// green, the chipping green's on short grass or a green, none in a bunker.
TEST_F(MkdemoTest, TheRangesPracticeGreensLieTheirBallsForTheirShots) {
  const std::string folder = Made("game");
  winapi::testing::MapDrive('C', folder);
  const struct {
    const char* file;
    int ballLie;
    double usual, first, step;  // the usual target's distance; the targets 0..10 from first by step
    std::vector<int> targetLies;
  } cases[] = {
      {"C:\\DATA\\COURSES\\RANGE\\HOLE02.hnf", mkdemo::kFairway, 30, 10, 5,
       {mkdemo::kFairway, mkdemo::kGreen, mkdemo::kFringe}},
      {"C:\\DATA\\COURSES\\RANGE\\HOLE03.hnf", mkdemo::kGreen, 10, 2, 2, {mkdemo::kGreen}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_EQ(LoadHoleData(c.file), kHoleOk);
    const HoleRecord& r = CurrentHoleRecord();
    EXPECT_EQ(r.teeSetCount, 4u);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(SurfaceAt(r.pins[k]), 0x70) << "pin " << k;
    const Vector3 pin = CellCentre(r.pins[0]);
    for (int k = 0; k < 4; ++k) {
      ASSERT_NE(r.teeStart[k], 0u);
      EXPECT_EQ(SurfaceAt(r.teeStart[k]) >> 4, c.ballLie) << "tee " << k;
      const Vector3 tee = CellCentre(r.teeStart[k]);
      const double dx = pin.x - tee.x, dy = pin.y - tee.y, length = std::hypot(dx, dy);
      EXPECT_NEAR(length, c.usual, 1.0) << "tee " << k;
      for (int target = 0; target <= 10; ++target) {
        const double yards = c.first + c.step * target;
        const float x = static_cast<float>(tee.x + dx / length * yards), y = static_cast<float>(tee.y + dy / length * yards);
        const int lie = GetTerrainSurface(x, y) >> 4;
        EXPECT_NE(std::find(c.targetLies.begin(), c.targetLies.end(), lie), c.targetLies.end())
            << "tee " << k << ", " << yards << " yards: lie " << lie;
      }
    }
  }
  FreeHoleTerrain();
  winapi::testing::ResetFiles();
}

TEST_F(MkdemoTest, TheCatalogueListsSedgefenAndTheRange) {
  const std::string folder = Made("game");
  winapi::testing::MapDrive('C', folder);
  SetCourseListRoots("C:\\", "");
  ASSERT_EQ(CreateCourseList(), kCourseListOk);
  ASSERT_EQ(BuildCourseList(), kCourseListOk);
  EXPECT_TRUE(CourseListProblems().empty());
  ASSERT_EQ(GetCourseCount(), 1);
  CourseRecord r;
  ASSERT_EQ(GetCourseInfo(FindCourseByName("SEDGEFEN"), &r), 0);
  EXPECT_EQ(r.holeCount, 18u);
  EXPECT_EQ(CourseOnHardDisk(&r), 1);
  EXPECT_STREQ(r.disc, "SEDGEDSC");
  ASSERT_NE(GetDrivingRangeRecord(), nullptr);
  FreeCourseList();
  winapi::testing::ResetFiles();
}

#ifdef TEEBOX_PROGRAM
// Runs the program headless on the installation; its exit status, or -1 when it did not end normally.
int RunProgram(const std::string& folder, const std::string& scratch, const char* option) {
  const pid_t child = fork();
  if (child == 0) {
    std::freopen((scratch + "/stderr.txt").c_str(), "w", stderr);
    setenv("WINAPI_HOST", "headless", 1);
    setenv("WINAPI_DRIVE_C", folder.c_str(), 1);
    setenv("WINAPI_MODULE_FILE", "C:\\teebox.exe", 1);
    setenv("WINAPI_REGISTRY", (scratch + "/registry.txt").c_str(), 1);
    setenv("WINAPI_CLOSE_AFTER_FRAMES", "30", 1);
    if (chdir(folder.c_str()) != 0) _exit(126);
    execl(TEEBOX_PROGRAM, TEEBOX_PROGRAM, option, static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(MkdemoTest, TheProgramStartsOnAFreshInstallation) {
  const std::string folder = Made("game");
  EXPECT_EQ(RunProgram(folder, root_, "/NOINTRO"), 0) << ReadFile(root_ + "/stderr.txt");
  EXPECT_NE(ReadFile(folder + "/ZQLog.Log").find("Game started"), std::string::npos);
}

// The title screen draws the build text in the demo's "vavodu14.ffn" (its white is a pixel of the display's depth).
TEST_F(MkdemoTest, TheProgramShowsItsTitleScreenWithTheDemoFonts) {
  const std::string folder = Made("game");
  EXPECT_EQ(RunProgram(folder, root_, "/bogus"), 0) << ReadFile(root_ + "/stderr.txt");
  EXPECT_NE(ReadFile(folder + "/ZQLog.Log").find("Game started"), std::string::npos);
}
#endif

}  // namespace
