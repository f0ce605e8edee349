// What the start-up, the shutdown, leaving the screen, mode changes and the comm deferral ask of the providers.
#include <cstring>
#include <string>
#include <vector>

#include "framework/core/commqueue.h"
#include "framework/core/errors.h"
#include "mmsystem.h"
#include "platformlib/gfx/gfxdisplay.h"
#include "startup_fixture.h"

namespace {

// Runs the shutdown, deactivation, texture reload and comm deferral code against one recording
// provider and checks what it asked for. Recorder turns the calls it notes into text through
// gCalls, which the fixture points at its own vector while a test body runs. Recorder's public
// fields are the answers the tested code reads back, so a test sets them first, runs the step and
// then compares calls_. The random number and queue tests look at generator output and queue
// contents instead of the list.
std::vector<std::string>* gCalls = nullptr;
// Does nothing while gCalls is null, so provider calls made during the base class's teardown are
// dropped.
void Note(const char* call) {
  if (gCalls) gCalls->push_back(call);
}

// Notes the calls of the scene, sound, catalogue, front end, game and network that the shutdown and the screen
// changes make.
class Recorder : public GameProvider,
                 public SceneProvider,
                 public SoundProvider,
                 public CourseCatalogueProvider,
                 public FrontEndProvider,
                 public NetworkProvider {
 public:
  // SetRoundPaused also writes paused, so a pause made by the tested code is what GamePaused
  // reports from then on.
  bool round = false, paused = false, textureCache = false;
  const char* Name() const override { return "recorder"; }
  bool GameExists() override { return true; }
  bool GamePaused() override { return paused; }
  bool RoundInProgress() override { return round; }
  void SetRoundPaused(bool on) override {
    paused = on;
    Note(on ? "pause" : "resume");
  }
  void EndRoundAndSave(PathRecord*) override { Note("EndRoundAndSave"); }
  void DeleteGame() override { Note("DeleteGame"); }
  void FreeComputerGolferTables() override { Note("FreeComputerGolferTables"); }
  void FreeBreakLineBuffer() override { Note("FreeBreakLineBuffer"); }
  void SetDefaultRenderStates() override { Note("SetDefaultRenderStates"); }
  bool TextureCacheActive() override { return textureCache; }
  void ResetTextureCache() override { Note("ResetTextureCache"); }
  void ReloadPackedTextures() override { Note("ReloadPackedTextures"); }
  void StopSound() override { Note("StopSound"); }
  void FreeGameSounds() override { Note("FreeGameSounds"); }
  void FreeShotList() override { Note("FreeShotList"); }
  void FreeCourseList() override { Note("FreeCourseList"); }
  void DeleteCurrentScreen() override { Note("DeleteCurrentScreen"); }
  void CloseComm() override { Note("CloseComm"); }

  // One object fills six slots, so calls to different providers land in a single list and their
  // order can be compared. The slots hold pointers to this recorder, which must outlive its
  // installation.
  Services Installed() {
    Services s;
    s.game = this;
    s.scene = this;
    s.sound = this;
    s.catalogue = this;
    s.frontEnd = this;
    s.network = this;
    return s;
  }
};

class ProviderCallsTest : public StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    InstallServices(recorder_.Installed());
    // Set last, so nothing the base set-up or the installation asks for gets into calls_.
    gCalls = &calls_;
  }
  void TearDown() override {
    gCalls = nullptr;
    // The last row of the lock test leaves this global at 1; a later test would otherwise start
    // with the surface locked.
    gfxstate().surfacelocked = 0;
    StartupTest::TearDown();
  }
  Recorder recorder_;
  std::vector<std::string> calls_;
};

TEST_F(ProviderCallsTest, ShutdownFreesThroughTheProvidersInItsOrder) {
  // With a round in progress the list has to open with EndRoundAndSave, ahead of DeleteGame.
  // Comparing whole vectors makes an extra, missing or swapped call fail.
  recorder_.round = true;
  FreeStartupResources();
  EXPECT_EQ(calls_, (std::vector<std::string>{"EndRoundAndSave", "FreeShotList", "FreeCourseList", "CloseComm",
                                               "FreeBreakLineBuffer", "DeleteGame", "DeleteCurrentScreen",
                                               "FreeGameSounds", "StopSound", "FreeComputerGolferTables"}));
  calls_.clear();
  // A second shutdown must ask nothing of the providers, because the quit path and the final
  // teardown can both reach it.
  FreeStartupResources();
  EXPECT_TRUE(calls_.empty());
}

TEST_F(ProviderCallsTest, LeavingTheScreenPausesTheRoundAndStopsSoundUnlessABackEndHoldsTheLock) {
  // A pause is expected exactly when a round is on. Sound keeps running only when hardware and
  // locked are both 1: the last row has the lock without the hardware, and StopSound is still due.
  const struct {
    uint8_t hardware;
    int32_t locked;
    bool round;
    std::vector<std::string> calls;
  } cases[] = {
      {0, 0, true, {"pause", "StopSound"}},
      {1, 0, false, {"StopSound"}},
      {1, 1, true, {"pause"}},  // the back end is drawing a frame: the sound is left running
      {0, 1, false, {"StopSound"}},
  };
  for (const auto& c : cases) {
    calls_.clear();
    Display().hardwareActive = c.hardware;
    gfxstate().surfacelocked = c.locked;
    recorder_.round = c.round;
    Loop().taskSwitch = 0;
    // Deactivation leaves the app inactive, so each row has to activate it again first. The list
    // was cleared before this, so a provider call made by the activation would show up in the
    // comparison too.
    SetAppActive();
    OnAppDeactivate();
    EXPECT_EQ(calls_, c.calls) << int(c.hardware) << " " << c.locked;
    EXPECT_FALSE(IsAppActive());
  }
}

TEST_F(ProviderCallsTest, TexturesAreReloadedAfterAModeChangeWithTheHardwareBackEndOnly) {
  ReloadTexturesAfterModeChange(0);
  EXPECT_TRUE(calls_.empty());
  Display().hardwareActive = 1;
  ReloadTexturesAfterModeChange(0);
  EXPECT_EQ(calls_, (std::vector<std::string>{"ReloadPackedTextures"}));
}

TEST_F(ProviderCallsTest, StartSeedsTheScenesRandomNumbersFromTheClock) {
  SceneProvider seeded;
  // Bits 4..11 of the time in both seed bytes.
  const uint32_t b = (timeGetTime() >> 4) & 0xFF;
  // The seed repeats one byte: a time of 0x12345 gives b = 0x34 and the seed 0x3434.
  seeded.SeedRandom15(b | b << 8);
  InstallServices(Services{});
  // Moves the installed generator to a known other state. A seed of two equal bytes can never be
  // 1, so matching draws later must come from the start-up's own seeding.
  Svc().scene->SeedRandom15(1);
  for (const char* f : {"MENUS", "FONTS", "UI", "UI640", "UI800"}) Folder(std::string("c/DATA/") + f);
  HostFile("c/DATA/COURSES/SEDGEFEN/COURSE.DAT", "x");
  Flags().noIntro = 1;
  ASSERT_EQ(RunStartupSequence(), 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Svc().scene->Random15(), seeded.Random15()) << i;
}

// A comm message for the comm queue: system message 3 with its second argument.
uint8_t* SystemMessage(uint32_t argument, uint32_t* length) {
  *length = kCommArgumentB + 4;
  // The second argument is the last field, hence the length of its offset plus 4. The tests hand
  // the block to DispatchCommMessage and do not free it themselves.
  uint8_t* message = CommMessageAlloc(*length);
  const uint32_t code = 3;
  std::memcpy(message + kCommCodeOffset, &code, 4);
  std::memcpy(message + kCommArgumentB, &argument, 4);
  return message;
}

TEST_F(ProviderCallsTest, MessagesDeferredWithoutACommThreadAreDeliveredInOrderOnResume) {
  GuardedQueue comm, deferred;
  UserMessageQueue = GuardedQueueCreate(&comm);
  CommDeferredQueue = GuardedQueueCreate(&deferred);
  CommState = 6;
  recorder_.paused = true;
  // Two different arguments, so that a reversed delivery would be noticed.
  for (uint32_t argument : {11u, 12u}) {
    uint32_t length = 0;
    uint8_t* message = SystemMessage(argument, &length);
    DispatchCommMessage(length, message, 0);
  }
  DeliverDeferredCommMessages();  // still paused: nothing moves
  EXPECT_EQ(GuardedQueueCount(&comm), 0);
  EXPECT_EQ(GuardedQueueCount(&deferred), 2);
  recorder_.paused = false;
  DeliverDeferredCommMessages();
  EXPECT_EQ(GuardedQueueCount(&deferred), 0);
  MSG taken{};
  for (LPARAM argument : {11, 12}) {
    ASSERT_EQ(GuardedQueuePop(&comm, &taken), 1);
    // A delivered system message arrives as a queue entry with wParam 0x1404 and its second
    // argument, 11 or 12, in lParam.
    EXPECT_EQ(taken.wParam, 0x1404u);
    EXPECT_EQ(taken.lParam, argument);
  }
  // Messages still deferred at shutdown are freed.
  recorder_.paused = true;
  uint32_t length = 0;
  // The length is spelled out because C++ does not fix the order in which arguments are evaluated:
  // reading length here could still give 0.
  DispatchCommMessage(kCommArgumentB + 4, SystemMessage(13, &length), 0);
  DiscardDeferredCommMessages(&deferred);
  EXPECT_EQ(GuardedQueueCount(&deferred), 0);
  CommState = 0;
  // The globals point at queues on this stack frame, so they are cleared before the queues are
  // destroyed.
  UserMessageQueue = nullptr;
  CommDeferredQueue = nullptr;
  GuardedQueueDestroy(&comm);
  GuardedQueueDestroy(&deferred);
}

}  // namespace
