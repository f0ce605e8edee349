// The round's sounds through the real golf handler and the real sound layer: a hole that loads starts the wind
// loop by the golfer's wind setting, and the end of the game stops it.
#include <cmath>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "golf/launch.h"
#include "golf/surfaces.h"
#include "platformlib/core/memclass.h"
#include "platformlib/core/timer.h"
#include "platformlib/display/mainwindow.h"
#include "platformlib/sound/soundfixture.h"
#include "sound/effects.h"
#include "sound/install.h"
#include "sound/soundobject.h"
#include "soundtools.h"
#include "support/rules_fixture.h"
#include "winapi_files.h"

namespace rules {
namespace {

std::vector<uint8_t> Loop(double hz) {
  soundtools::Zone zone;
  zone.length = 2205;
  zone.loopstart = 0, zone.loopend = zone.length - 1;
  for (int i = 0; i < zone.length; ++i) {
    const auto v = static_cast<int16_t>(std::lround(6000 * std::sin(2 * M_PI * hz * i / 22050)));
    zone.data.push_back(static_cast<uint8_t>(v & 0xFF)), zone.data.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  }
  return soundtools::writepatch({zone});
}

class RoundSounds : public RulesTest {
 protected:
  void SetUp() override {
    RulesTest::SetUp();
    setenv("WINAPI_AUDIO_RATE", "22050", 1);
    if (!memstarted()) initmem();
    initmainthread();
    resetmainwindowstate();
    ASSERT_GT(inittimer(100), 0);
    ASSERT_NE(openmainwindow(320, 200, 0), nullptr);
    std::filesystem::create_directories(dir / "DATA" / "SOUNDS");
    for (const char* name : {"wind-22s", "windgust"}) {
      const std::vector<uint8_t> patch = Loop(name[4] == '2' ? 200 : 300);
      const std::string path = (dir / "DATA" / "SOUNDS" / (std::string(name) + ".pat")).string();
      ASSERT_EQ(winapi::SaveHostFileWhole(path.c_str(), patch.data(), patch.size()), 0u);
    }
    winapi::testing::MapDrive('C', dir.string());
    winapi::testing::SetModuleFileName("C:\\teebox.exe");
    InstallSoundServices();
    SoundEnvironment& env = SoundEnv();
    env.windowActive = [] { return 1; };
    env.soundSettings = [] { return uint8_t{0x07}; };
    env.folders = [](PathRecord* root, PathRecord*, bool* disc) {
      PathSetToProgramDir(root);
      *disc = false;
    };
    Svc().sound->StartSound();
    ASSERT_TRUE(Sound().soundRunning);
    setaudiomessagethread(nullptr);
    Svc().sound->LoadGameSounds();
    ForgetPlayedSounds();
  }
  void TearDown() override {
    Svc().sound->FreeGameSounds();
    Svc().sound->StopSound();
    SoundEnv() = SoundEnvironment{};
    closemainwindow();
    stoptimer();
    RulesTest::TearDown();
  }
};

TEST_F(RoundSounds, TheWindBlowsWhileTheHoleIsPlayed) {
  UseHole(48, 160, 9);
  for (int wind : {1, 2}) {
    SCOPED_TRACE(wind);
    ForgetPlayedSounds();
    TGame* g = MakeGame(kModeStroke, 1, true);
    g->state.firstHole = 0;
    g->state.holeCount = 1;
    g->StartHole();
    g->players->GetPlayer(0)->windCondition = static_cast<uint8_t>(wind);
    TSoundADV* windLoop = GameSound("wind-22s");
    ASSERT_NE(windLoop, nullptr);
    for (int i = 0; i < 50 && Sound().played.empty(); ++i) Pump(20);
    ASSERT_FALSE(Sound().played.empty());
    EXPECT_EQ(Sound().played.front(), "wind-22s.pat");
    EXPECT_TRUE(windLoop->IsPlaying());
    EXPECT_EQ(windLoop->variationPeriod, wind == 1 ? 1400 : 400);
    EXPECT_EQ(GameSound("windgust")->variationPeriod, wind == 1 ? 10000 : 5000);
    for (int i = 0; i < 200 && frontEnd == 0; ++i) Pump(1000);
    ASSERT_EQ(frontEnd, 1);  // the game ended
    EXPECT_FALSE(windLoop->IsPlaying());
    EXPECT_EQ(windLoop->variationPeriod, -1);
    frontEnd = 0;
    DeleteCurrentGame();
  }
}

// The hole overview's theme: the course's own sample, from its folder, playing until it is ended; then it fades
// away and frees itself. A course without one plays nothing.
TEST_F(RoundSounds, ACoursesThemePlaysUntilItFadesAway) {
  std::filesystem::create_directories(dir / "DATA" / "COURSES" / "SEDGEFEN");
  const std::vector<uint8_t> theme = Loop(330);
  const std::string path = (dir / "DATA" / "COURSES" / "SEDGEFEN" / "theme.pat").string();
  ASSERT_EQ(winapi::SaveHostFileWhole(path.c_str(), theme.data(), theme.size()), 0u);
  const auto themeObject = [] {
    for (TSoundADV* o = Sound().soundList; o; o = o->next)
      if (std::strcmp(o->patchFile, "theme.pat") == 0) return o;
    return static_cast<TSoundADV*>(nullptr);
  };
  EXPECT_EQ(Svc().sound->StartCourseTheme("DATA|COURSES|RANGE"), 0u);
  EXPECT_EQ(themeObject(), nullptr);
  const uint32_t handle = Svc().sound->StartCourseTheme("DATA|COURSES|SEDGEFEN");
  ASSERT_NE(handle, 0u);
  for (int i = 0; i < 50 && Sound().played.empty(); ++i) Pump(20);
  EXPECT_EQ(Sound().played, std::vector<std::string>{"theme.pat"});
  ASSERT_NE(themeObject(), nullptr);
  for (int i = 0; i < 10; ++i) Pump(100);
  EXPECT_TRUE(themeObject()->IsPlaying()) << "the theme plays for as long as the overview is open";
  Svc().sound->EndCourseTheme(handle);
  // The library mixes on while the clock runs; each hundredth the sound layer looks at its sounds.
  for (int i = 0; i < 600 && themeObject(); ++i) {
    winapi::testing::AdvanceClock(10);
    soundtest::ServeSoundModule();
    Svc().sound->Update();
  }
  EXPECT_EQ(themeObject(), nullptr) << "the faded theme freed itself";
}

// The line said while the ball flies names the club that struck it: the launch keeps the club with the ball, so a
// club the golfer takes up before the flight is told (the next shot's) is not the one spoken of. A putt has no such
// line, whatever the golfer holds by then.
TEST_F(RoundSounds, TheInFlightLineNamesTheClubThatStruckTheShot) {
  SoundEnv().random31 = [] { return 1u; };  // odd: the club's line, not the stroke's
  struct Case {
    int struck, heldAfter;
    const char* line;  // "" for none
  };
  for (const Case& c : {Case{16, 13, "FWEDGE2"}, Case{13, 16, "FIRON2"}, Case{3, 19, "FWOOD2"}, Case{20, 16, ""}}) {
    SCOPED_TRACE(c.struck);
    TGame* g = MakeGame(kModeStroke, 1);
    PeoplePlay(g, 1);
    g->state.currentPlayer = 0, g->state.hole = 0;
    g->pinPosition = Vector3{0, 0, 0};
    SetStrokes(g, 0, 1, false);
    TPlayer* p = g->players->GetPlayer(0);
    ActiveGolferRecord = p;
    p->ball.position = Vector3{0, -150, 0};
    p->ball.lie = kLieFairway;
    p->SetClub(c.struck);
    p->KeepRecordBeforeShot();
    ShotAimPoint = g->pinPosition;
    ShotMeter.finalPower = 1.0f;
    BallLaunch(&p->ball, 0, 1, 0, 1.0f);
    p->SetClub(c.heldAfter);
    // At rest on the fairway 140 yards on.
    p->ball.startPosition = Vector3{0, -150, 0};
    p->ball.position = Vector3{0, -10, 0};
    p->ball.landingSurface = p->ball.restSurface = kLieFairway << 4;
    ForgetPlayedSounds();
    Svc().sound->ShotFlown();
    std::vector<std::string> inFlight;
    std::lock_guard<std::recursive_mutex> hold(Sound().lock);
    std::copy_if(Sound().queued.begin(), Sound().queued.end(), std::back_inserter(inFlight),
                 [](const std::string& q) { return q.rfind("data|sounds|inflight/", 0) == 0; });
    if (*c.line) EXPECT_EQ(inFlight, std::vector<std::string>{std::string("data|sounds|inflight/") + c.line});
    else EXPECT_TRUE(inFlight.empty()) << inFlight.front();
    Svc().sound->StopTipSound();
    DeleteCurrentGame();
  }
}

}  // namespace
}  // namespace rules
