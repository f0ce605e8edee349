// The real program (the providers `teebox` installs and ProgramMain, on a thread of its own) on the demo
// installation, headless: the sound layer starts with it, the main menu's ambience plays and is heard from the
// host's audio output, and a control's click sound plays through the installed provider.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cmath>
#include <cstdio>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/gameapp.h"
#include "demo.h"
#include "support/demo_installation.h"
#include "support/childprocess.h"
#include "support/nullcalls.h"
#include "support/clickcontrol.h"
#include "support/programthread.h"
#include "support/teeoff.h"
#include "framework/core/services.h"
#include "course/preferences.h"
#include "frontend/dialog.h"
#include "frontend/frontend.h"
#include "frontend/settingsdlg.h"
#include "frontend/textbutton.h"
#include "support/runningprogram.h"
#include "golf/game.h"
#include "sound/soundobject.h"
#include "teebox/providers.h"
#include "winapi/testing.h"
#include "winapi_registry.h"
#include "mmsystem.h"
#include "windows.h"
#include "support/tempfolder.h"

namespace {

namespace fs = std::filesystem;

// Polls until the condition holds; false after about `limit` real milliseconds (nothing is timed here, the limit
// only keeps a broken program from hanging the test).
bool WaitFor(const std::function<bool()>& condition, int limit = 30000) {
  for (int waited = 0; waited < limit; waited += 10) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return condition();
}

int PlayedCount(const std::string& name) {
  std::lock_guard<std::recursive_mutex> hold(Sound().lock);
  return static_cast<int>(std::count(Sound().played.begin(), Sound().played.end(), name));
}

int HeardPeak(size_t fromFrame) {
  winapi::testing::HostAudioData audio;
  if (!winapi::testing::HostAudio(&audio)) return 0;
  int peak = 0;
  for (size_t i = 2 * fromFrame; i < audio.samples.size(); ++i)
    peak = std::max(peak, std::abs(static_cast<int>(audio.samples[i])));
  return peak;
}

size_t HeardFrames() {
  winapi::testing::HostAudioData audio;
  return winapi::testing::HostAudio(&audio) ? audio.samples.size() / 2 : 0;
}

// The demo installation as drives C and D (the game's disc in D), headless, the host keeping what it plays, and
// the program's providers installed afresh.
void PrepareProgram(const std::string& root) {
  setenv("WINAPI_HOST", "headless", 1);
  winapi::testing::MapDrive('C', root);
  winapi::testing::MapDrive('D', root + "/DISC", "TEEBOX");
  winapi::testing::SetCdDrive('D', "TEEBOX");
  winapi::testing::SetModuleFileName("C:\\teebox.exe");
  winapi::registry::UseFile(root + "/registry.txt");
  winapi::testing::HostAudioCapture(true);
  ResetGameApp();
  Folders() = DataFolders{};
  ResetServices();
  ResetNullServiceCalls();
  InstallProviders();
}

void MainMenuScenario(const std::string& root) {
  PrepareProgram(root);
  EXPECT_STREQ(Svc().sound->Name(), "sound");
  std::atomic<int> exitCode{-1};
  std::thread program([&] {
    char name[] = "teebox", intro[] = "/NOINTRO";
    char* argv[] = {name, intro, nullptr};
    exitCode = ProgramMain(2, argv);
  });

  // The main menu starts the ambience: the range loop, once, gliding up from silence until it is heard.
  EXPECT_TRUE(WaitFor([] { return PlayedCount("range.pat") > 0; }));
  EXPECT_TRUE(Sound().soundRunning);
  EXPECT_TRUE(WaitFor([] { return HeardPeak(0) > 500; })) << HeardPeak(0);
  EXPECT_EQ(PlayedCount("range.pat"), 1);
  // The game's disc is in the drive and menu sound is on: its music plays from the first audio track.
  EXPECT_TRUE(WaitFor([] {
    char mode[32] = {};
    return mciSendStringA("status cdaudio mode", mode, sizeof mode, nullptr) == 0 && std::strcmp(mode, "playing") == 0;
  }));
  char track[8] = {};
  EXPECT_EQ(mciSendStringA("status cdaudio current track", track, sizeof track, nullptr), 0u);
  EXPECT_STREQ(track, "2");
  // A control's click through the installed provider (as the front end's controls call it): heard, then done.
  const size_t before = HeardFrames();
  uint32_t handle = 0;
  ASSERT_TRUE(OnProgramThread([&] { handle = Svc().sound->PlayMenuSound(0); }));
  EXPECT_NE(handle, 0u);
  EXPECT_EQ(PlayedCount("default.pat"), 1);
  EXPECT_TRUE(WaitFor([&] {
    bool playing = true;
    OnProgramThread([&] { playing = Svc().sound->IsPlaying(handle); });
    return !playing;
  }));
  EXPECT_GT(HeardFrames(), before);

  // A round: the golfer steps onto the first tee and the announcer introduces the hole from the course's own clips
  // (the draws fixed, so that the introduction is the line chosen).
  SoundEnv().random31 = [] { return 1u; };
  ASSERT_TRUE(TeeOffFromMainMenu("Ada"));
  const size_t beforeRound = HeardFrames();
  auto introduced = [] {
    std::lock_guard<std::recursive_mutex> hold(Sound().lock);
    return std::any_of(Sound().played.begin(), Sound().played.end(),
                       [](const std::string& name) { return name.rfind("teeh01", 0) == 0; });
  };
  EXPECT_TRUE(WaitFor(introduced));
  EXPECT_TRUE(WaitFor([&] { return HeardPeak(beforeRound) > 500; }));

  winapi::testing::HostCloseWindow();
  program.join();
  EXPECT_EQ(exitCode.load(), 0);
  ExpectNoNullServiceCalls();
  EXPECT_FALSE(Sound().soundRunning);  // stopped before the window closed
  winapi::testing::HostAudioCapture(false);
}

// The program runs in a child process of its own, which ends without running the exit routines the program
// registered (as the real program's process ends with it); its failures are printed there.
TEST(ProgramSounds, TheMainMenuPlaysItsAmbienceAndClicks) {
  std::string pattern = TempFolderPattern("teebox_sounds");
  const std::string root = mkdtemp(pattern.data());
  mkdemo::DemoOptions options;
  options.holes = 2;
  options.commentary = true;
  options.commentaryOnly = "data|courses";  // the hole introductions: the rest takes long to make
  std::string error;
  ASSERT_TRUE(MakeDemoInstallationCached(root, options, error)) << error;
  RunInChildProcess([&] { MainMenuScenario(root); });
  fs::remove_all(root);
}

// The strength of one frequency in the left channel of the frames [from, to): Goertzel's filter, normalised to the
// amplitude of a sine of that frequency.
double ToneLevel(const winapi::testing::HostAudioData& audio, size_t from, size_t to, double hz) {
  if (audio.rate <= 0 || to <= from) return 0;
  const double w = 2 * M_PI * hz / audio.rate, c = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (size_t k = from; k < to; ++k) {
    const double s0 = audio.samples[2 * k] + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
  return 2 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(to - from);
}

// The samples (16-bit stereo) less every run of at least `least` frames of exact silence, which a tone never has.
std::vector<int16_t> WithoutRunDrySilence(const std::vector<int16_t>& samples, size_t least) {
  std::vector<int16_t> kept;
  kept.reserve(samples.size());
  const size_t frames = samples.size() / 2;
  for (size_t at = 0; at < frames;) {
    size_t end = at;
    while (end < frames && samples[2 * end] == 0 && samples[2 * end + 1] == 0) ++end;
    if (end == at) ++end;  // a frame of sound
    if (end - at < least || samples[2 * at] != 0 || samples[2 * at + 1] != 0)
      kept.insert(kept.end(), samples.begin() + 2 * at, samples.begin() + 2 * end);
    at = end;
  }
  return kept;
}

// The start-up's intro movie plays its sound track: its three rising notes (C, E, G) are heard, one after the other,
// while the start goes on to the main menu.
void IntroScenario(const std::string& root) {
  PrepareProgram(root);
  std::atomic<int> exitCode{-1};
  std::thread program([&] {
    char name[] = "teebox", nodemo[] = "/NODEMO";
    char* argv[] = {name, nodemo, nullptr};
    exitCode = ProgramMain(2, argv);
  });
  // Each note's strength over the part of the track where it sounds, once that part has been heard whole.
  const double notes[3] = {523.25, 659.25, 783.99};
  double heard[3][3] = {};
  auto analysed = [&] {
    winapi::testing::HostAudioData audio;
    if (!winapi::testing::HostAudio(&audio) || audio.rate <= 0) return false;
    // A loaded machine may hold the sound's service up until the device runs dry: the capture keeps that silence
    // where it was heard, and the notes are looked for in what the track itself played.
    if (audio.starvedFrames > 0)
      audio.samples = WithoutRunDrySilence(audio.samples, static_cast<size_t>(audio.rate) / 100);
    // The track starts with the first loud frame after the logo, which is silent.
    const size_t frames = audio.samples.size() / 2;
    size_t start = 0;
    while (start < frames && std::abs(audio.samples[2 * start]) < 300) ++start;
    const size_t third = static_cast<size_t>(audio.rate) * 2 / 3;
    if (start + 3 * third > frames) return false;
    for (int part = 0; part < 3; ++part)
      for (int note = 0; note < 3; ++note)
        heard[part][note] = ToneLevel(audio, start + part * third + third / 8, start + (part + 1) * third - third / 8,
                                      notes[note]);
    return true;
  };
  EXPECT_TRUE(WaitFor(analysed, 60000)) << "the intro's sound was not heard";
  for (int part = 0; part < 3; ++part) {
    SCOPED_TRACE(part);
    for (int note = 0; note < 3; ++note)
      if (note != part) {
        EXPECT_GT(heard[part][part], 10 * heard[part][note]);
      }
    EXPECT_GT(heard[part][part], 300.0);
  }
  winapi::testing::HostCloseWindow();
  program.join();
  EXPECT_EQ(exitCode.load(), 0);
  ExpectNoNullServiceCalls();
  winapi::testing::HostAudioCapture(false);
}

TEST(ProgramSounds, TheIntroMoviesSoundTrackIsHeard) {
  std::string pattern = TempFolderPattern("teebox_intro");
  const std::string root = mkdtemp(pattern.data());
  mkdemo::DemoOptions options;
  options.holes = 2;
  std::string error;
  ASSERT_TRUE(MakeDemoInstallationCached(root, options, error)) << error;
  RunInChildProcess([&] { IntroScenario(root); });
  fs::remove_all(root);
}

// The controls' click samples: the nine menu sounds and the text and picture buttons' own.
bool ClickSample(const std::string& name) {
  static const char* const kClicks[] = {"default.pat", "action.pat", "cancel.pat", "next.pat", "prev.pat", "switch.pat",
                                        "slide.pat",   "camera.pat", "phone.pat",  "click1.pat", "button1.pat"};
  return std::any_of(std::begin(kClicks), std::end(kClicks), [&](const char* c) { return name == c; });
}

// The main menu's Options dialog opened with its button, the Commentary row stepped twice, the dialog cancelled, then
// the Highlights screen opened and left: the clicks the program played (by sample) and the WAV's loudest sample.
struct ClickRun {
  std::vector<std::string> clicks;
  int peak = 0;
  bool written = false;
};
ClickRun ClickThroughTheMenus(const std::string& root, uint8_t soundBits) {
  PreferencesBlock prefs = DefaultPreferencesBlock();
  prefs.bytes[0] = soundBits;
  const std::vector<uint8_t> file = EncodePreferencesFile(prefs);
  std::ofstream(root + "/" + kPreferencesFileName, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  const std::string wavPath = root + "/clicks.wav";
  std::filesystem::remove(wavPath);
  const std::string logPath = root + "/clicks.log";
  RunInChildProcess(
      [&] {
        setenv("WINAPI_AUDIO_FILE", wavPath.c_str(), 1);
        setenv("WINAPI_AUDIO", "null", 1);
        // A registry of the run's own: the program refuses a start within seconds of the last one it recorded.
        RunningProgram program(root, root + "/registry" + std::to_string(soundBits) + ".txt");
        EXPECT_TRUE(program.Started(30000));
        EXPECT_TRUE(WaitFor([] {
          bool up = false;
          OnProgramThread([&] { up = MainMenuScreen != nullptr && CurrentScreen == MainMenuScreen; });
          return up;
        }));
        const auto prefsUp = [] {
          return ReadOnProgramThread(
              [] { return dynamic_cast<TPrefsDialogADV*>(CurrentScreen) != nullptr; }, false, 2000);
        };
        EXPECT_TRUE(ClickControl([](MA_EventHandler* e) { return IsButton(e, "Options"); }));
        EXPECT_TRUE(WaitFor(prefsUp));
        for (int step = 0; step < 2; ++step) {
          int before = -1, after = -1;
          OnProgramThread([&] { before = static_cast<TPrefsDialogADV*>(CurrentScreen)->rows[TPrefsDialogADV::kCommentary]->GetIndex(); });
          EXPECT_TRUE(ClickControl([](MA_EventHandler* e) {
            auto* d = dynamic_cast<TPrefsDialogADV*>(CurrentScreen);
            return d && e == d->rows[TPrefsDialogADV::kCommentary];
          }));
          EXPECT_TRUE(WaitFor([&] {
            const int now = ReadOnProgramThread([] {
              auto* d = dynamic_cast<TPrefsDialogADV*>(CurrentScreen);
              return d ? d->rows[TPrefsDialogADV::kCommentary]->GetIndex() : -1;
            }, -1, 2000);
            if (now >= 0) after = now;
            return after >= 0 && after != before;
          }));
        }
        EXPECT_TRUE(ClickControl([](MA_EventHandler* e) { return IsButton(e, "Cancel"); }));
        EXPECT_TRUE(WaitFor([&] { return !prefsUp(); }));
        EXPECT_TRUE(ClickControl([](MA_EventHandler* e) { return IsButton(e, "Highlights"); }));
        EXPECT_TRUE(WaitFor([] {
          return ReadOnProgramThread(
              [] { return CurrentScreen != nullptr && CurrentScreen != MainMenuScreen; }, false, 2000);
        }));
        // Whatever opened (the screen, or the notice that no shot is saved) is left with Escape.
        PostMessageA(Loop().queueWindow, WM_CHAR, VK_ESCAPE, 0);
        EXPECT_TRUE(WaitFor([] {
          return ReadOnProgramThread(
              [] { return MainMenuScreen != nullptr && CurrentScreen == MainMenuScreen; }, false, 2000);
        }));
        EXPECT_EQ(program.Close(), 0);
        std::ofstream log(logPath);
        for (const std::string& name : Sound().played)
          if (ClickSample(name)) log << name << "\n";
      },
      300000);
  ClickRun run;
  std::ifstream log(logPath);
  for (std::string line; std::getline(log, line);) run.clicks.push_back(line);
  std::ifstream in(wavPath, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  for (size_t i = 44; i + 1 < bytes.size(); i += 2) {
    const int16_t v = static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8);
    run.peak = std::max(run.peak, std::abs(static_cast<int>(v)));
  }
  // Without a WAV the device never opened: nothing was played at all.
  run.written = bytes.size() > 44;
  return run;
}

// With "Menu sound" off (the sounds, the commentary on) the menus' and dialogs' clicks play nothing and the WAV stays
// silent; with it on the same clicks are played and heard.
TEST(ProgramSounds, MenuSoundOffSilencesEveryClickOfTheMenusAndDialogs) {
  std::string pattern = TempFolderPattern("teebox_clicks");
  const std::string root = mkdtemp(pattern.data());
  mkdemo::DemoOptions options;
  options.holes = 1;
  std::string error;
  ASSERT_TRUE(MakeDemoInstallationCached(root, options, error)) << error;
  const ClickRun off = ClickThroughTheMenus(root, kSoundAll | kSoundCommentary);
  EXPECT_TRUE(off.clicks.empty()) << off.clicks.front();
  EXPECT_LT(off.peak, 16) << "something was heard with menu sound off";
  const ClickRun on = ClickThroughTheMenus(root, kSoundAll | kSoundMenu | kSoundCommentary);
  EXPECT_GE(on.clicks.size(), 4u);  // the Options button, the row twice (its click and its step), Cancel
  EXPECT_TRUE(on.written);
  EXPECT_GT(on.peak, 1000);
  std::printf("menu sound off: %zu clicks, WAV peak %d; on: %zu clicks (", off.clicks.size(), off.peak, on.clicks.size());
  for (const std::string& c : on.clicks) std::printf(" %s", c.c_str());
  std::printf(" ), WAV peak %d\n", on.peak);
  fs::remove_all(root);
}

}  // namespace
