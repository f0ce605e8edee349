// The highlights screen: the demo shots described, replayed and deleted, the shots' caption, a replay's music.
// The front end as the program runs it: the installed providers, the demo installation's art and fonts, an
// 800 x 600 display, and mouse and keys sent through the program's window procedure.
#include <unistd.h>

#include <array>
#include <cmath>

#include "framework/core/commqueue.h"
#include "framework/core/registry.h"
#include "framework/ui/fontmgr.h"
#include "framework/ui/displaymgr.h"
#include "platformlib/gfx/windowdesc.h"
#include "frontend/confirmdlg.h"
#include "frontend/netgames.h"
#include "frontend/netscreens.h"
#include "golf/golfmsg.h"
#include "golf/modes.h"
#include "net/sessmgr.h"
#include "platformlib/shapes/shapes.h"
#include "scene/random.h"
#include "screenfixture.h"

#include "course/preferences.h"
#include "winapi_registry.h"

TEST_F(ScreensTest, HighlightsDescribeReplayAndDeleteTheDemoShots) {
  SetSavedShotFolder("C:\\");
  // The demo's shots come back for the tests after this one.
  struct KeptShots {
    std::vector<std::pair<std::string, std::string>> files;
    KeptShots() {
      for (const char* name : {"/SHOT0001.DAT", "/P01S0002.DAT"}) {
        std::ifstream in(Installation() + name, std::ios::binary);
        files.emplace_back(Installation() + name, std::string(std::istreambuf_iterator<char>(in), {}));
      }
    }
    ~KeptShots() {
      for (const auto& [path, bytes] : files) std::ofstream(path, std::ios::binary) << bytes;
    }
  } kept;
  ShowMainMenu();
  TGame* before = CurrentGame();
  ShowHighlightsScreen(nullptr);
  ASSERT_NE(HighlightsScreen, nullptr);
  ASSERT_EQ(HighlightShotList().size(), 2u);
  EXPECT_NE(CurrentGame(), before);  // a stand-in game while the screen is up
  EXPECT_EQ(DescribeSavedShot(HighlightShotList()[0]),
            "Stroke Play at Sedgefen - Hole #2\nShot #1, driver to Fairway\nAda Lark\nFile: SHOT0001.DAT");
  // Modes 5 and 6 have no name; a course not installed keeps its own name; the text stays within 255 characters.
  SavedShotRecord odd = HighlightShotList()[1];
  odd.mode = 5;
  odd.course = "NOWHERE^Far";
  odd.golfer = std::string(49, 'g');
  odd.holed = 1;
  const std::string text = DescribeSavedShot(odd);
  EXPECT_EQ(text.rfind("at NOWHERE - Hole #2\n", 0), 0u) << text;
  EXPECT_NE(text.find("to the cup"), std::string::npos);
  EXPECT_LE(text.size(), 255u);
  // A shot whose course is not installed: the message, and the screen stays.
  std::filesystem::rename(Installation() + "/DATA/COURSES/SEDGEFEN", Installation() + "/DATA/COURSES/SEDGEFEN.away");
  CreateCourseList();
  BuildCourseList();
  PostMessageA(nullptr, WM_CHAR, 13, 0);
  THighlightsADV::ReplaySelectedShot(HighlightsScreen->teeOffButton);
  EXPECT_EQ(LastMessageText().rfind("This file refers to a course that is not currently installed.", 0), 0u);
  EXPECT_EQ(CurrentScreen, HighlightsScreen);
  std::filesystem::rename(Installation() + "/DATA/COURSES/SEDGEFEN.away", Installation() + "/DATA/COURSES/SEDGEFEN");
  CreateCourseList();
  BuildCourseList();
  // The replay starts as a round of the shot's hole (the screen goes), and at its end the screen comes back.
  golf_.clear();
  THighlightsADV::ReplaySelectedShot(HighlightsScreen->teeOffButton);
  EXPECT_EQ(HighlightsScreen, nullptr);
  auto* replay = dynamic_cast<THighlightGame*>(CurrentGame());
  ASSERT_NE(replay, nullptr);
  EXPECT_TRUE(replay->roundRunning);
  Pump(1);
  EXPECT_EQ(golf_, std::vector<uint32_t>{kGolfHoleStart});
  replay->Finish();
  ASSERT_NE(HighlightsScreen, nullptr);
  EXPECT_EQ(CurrentScreen, HighlightsScreen);
  // Delete asks first, and Ok removes the file and its entry.
  HighlightsScreen->list->Select(0, false);
  PostMessageA(nullptr, WM_CHAR, 13, 0);  // Ok to the question
  THighlightsADV::OnDeleteClicked(HighlightsScreen->deleteButton);
  EXPECT_FALSE(std::filesystem::exists(Installation() + "/SHOT0001.DAT"));
  ASSERT_NE(HighlightsScreen, nullptr);
  ASSERT_EQ(HighlightsScreen->list->Size(), 1);
  EXPECT_EQ(HighlightShotList()[0].fileName, "P01S0002.DAT");
  // Main Menu brings the game of before back.
  THighlightsADV::OnMainMenuClicked(nullptr);
  EXPECT_EQ(HighlightsScreen, nullptr);
  EXPECT_NE(MainMenuScreen, nullptr);
  EXPECT_EQ(CurrentGame(), before);
  std::filesystem::remove(Installation() + "/P01S0002.DAT");
  // With none left the screen never opens.
  PostMessageA(nullptr, WM_CHAR, 13, 0);
  ShowHighlightsScreen(nullptr);
  EXPECT_EQ(HighlightsScreen, nullptr);
}

// The chosen shot's caption sits on the screen's label plate, stretched round it; picking a shot with a shorter
// caption takes the longer plate away with its caption.
TEST_F(ScreensTest, TheShotsCaptionSitsOnTheLabelPlateAndGoesWithIt) {
  SetSavedShotFolder("C:\\");
  ShowMainMenu();
  ShowHighlightsScreen(nullptr);
  ASSERT_NE(HighlightsScreen, nullptr);
  THighlightsADV& s = *HighlightsScreen;
  ASSERT_EQ(s.list->Size(), 2);
  s.list->Select(0, false);
  THighlightsADV::OnShotPicked(s.list, s.list->Current());
  const std::string longer = s.shownCaption, shorter = s.list->At(1)->text;
  ASSERT_GT(longer.size(), shorter.size());
  FontSelect(s.fonts[2], nullptr, kAlignLeft, 0, 0, 0, 0);
  const int32_t longRight = 167 + FontStringWidth(longer.c_str(), 0) + 40;
  const int32_t shortRight = 167 + FontStringWidth(shorter.c_str(), 0) + 40;
  WindowDesc* drawn = DrawnImage()->window;
  WindowDesc* background = RoleImage(kRoleErase)->window;
  auto at = [](WindowDesc* w, int32_t x, int32_t y) { return reinterpret_cast<const uint16_t*>(w->pixels + y * w->rowbytes)[x]; };
  // Just above the caption, inside the plate's stretched frame.
  const uint16_t plate = Pixel565(0x1E3C8C);  // the demo plate's fill
  const int32_t y = 359;
  EXPECT_EQ(at(drawn, (127 + longRight) / 2, y), plate);
  EXPECT_NE(at(drawn, (127 + longRight) / 2, y), at(background, (127 + longRight) / 2, y));
  s.list->Select(1, false);
  THighlightsADV::OnShotPicked(s.list, s.list->Current());
  EXPECT_EQ(s.shownCaption, shorter);
  EXPECT_EQ(at(drawn, (127 + shortRight) / 2, y), plate);
  ASSERT_LT(shortRight + 2, longRight - 2);
  for (int32_t x = shortRight + 2; x < longRight; ++x) EXPECT_EQ(at(drawn, x, y), at(background, x, y)) << x;
  THighlightsADV::OnMainMenuClicked(nullptr);
}

TEST_F(ScreensTest, ASavedShotNamingAnotherFileIsNeitherListedNorDeleted) {
  SetSavedShotFolder("C:\\");
  EXPECT_FALSE(IsSavedShotFileName("..\\Players\\Wren.amt"));
  EXPECT_FALSE(IsSavedShotFileName("SHOT12.DAT"));
  EXPECT_TRUE(IsSavedShotFileName("P01S0002.DAT"));
  EXPECT_NE(DeleteSavedShot("Players\\Wren.amt"), 0);
  EXPECT_TRUE(std::filesystem::exists(Installation() + "/Players/Wren.amt"));
}

// The highlights screen applies the music setting as it opens; a replay is a round, so the disc's music stops for
// it unless music plays in rounds.
TEST_F(ScreensTest, AHighlightsReplayStopsTheMenusMusicUnlessMusicPlaysInRounds) {
  SetSavedShotFolder("C:\\");
  struct Music : SoundProvider {
    int CheckMusicDisc(int) override { return 1; }
    void StopMusic() override { ++stops; }
    void RefreshMusic() override { ++refreshes; }
    int stops = 0, refreshes = 0;
  };
  const struct {
    const char* name;
    bool musicInRounds;
    int stops;
  } cases[] = {{"menus only", false, 1}, {"music in rounds", true, 0}};
  const uint8_t kept = SoundSettings();
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    SoundSettings() = k.musicInRounds ? (kept | kSoundMusic) : (kept & ~kSoundMusic);
    Music music;
    SoundProvider* const sound = Svc().sound;
    Svc().sound = &music;
    ShowMainMenu();
    const int refreshed = music.refreshes;
    ShowHighlightsScreen(nullptr);
    ASSERT_NE(HighlightsScreen, nullptr);
    EXPECT_EQ(music.refreshes, refreshed + 1);
    THighlightsADV::ReplaySelectedShot(HighlightsScreen->teeOffButton);
    EXPECT_EQ(HighlightsScreen, nullptr);
    EXPECT_EQ(music.stops, k.stops);
    if (auto* replay = dynamic_cast<THighlightGame*>(CurrentGame())) replay->Finish();
    if (HighlightsScreen) THighlightsADV::OnMainMenuClicked(nullptr);
    Svc().sound = sound;
  }
  SoundSettings() = kept;
}
