// The in-round shape table, the in-round list's build and tear-down, and the common in-round button.
#include <gtest/gtest.h>

#include <filesystem>
#include <new>

#include "app/gameapp.h"
#include "course/preferences.h"
#include "framework/core/errors.h"
#include "framework/core/tourcard.h"
#include "golf/modes.h"
#include "platformlib/gfx/windowdesc.h"
#include "framework/core/services.h"
#include "framework/ui/inputstate.h"
#include "golf/game.h"
#include "golf/golfmsg.h"
#include "roundfixture.h"
#include "roundui/chatbox.h"
#include "roundui/inroundbutton.h"
#include "roundui/input.h"
#include "roundui/menubar.h"
#include "roundui/micbutton.h"
#include "roundui/roundturn.h"
#include "roundui/shotclock.h"
#include "roundui/shotui.h"
#include "roundui/tips.h"
#include "scene/animlist.h"
#include "scene/shotanim.h"
#include "platformlib/shapes/shapes.h"

// Memory that runs out for blocks of one size: the nothrow allocations of that size fail while it is set.
static size_t gFailingNothrowSize = 0;

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (gFailingNothrowSize != 0 && size == gFailingNothrowSize) return nullptr;
  try {
    return ::operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void operator delete(void* p, const std::nothrow_t&) noexcept { ::operator delete(p); }

namespace {

std::vector<uint8_t> Square(int side) {
  return UiFile({UiFrame(side, side, [](int, int) { return true; })});
}

class ShapeTableTest : public RoundUiTest {
 protected:
  // A stroke game of two golfers, over a network or not, with the interface's art at hand.
  void GameForTwo(uint32_t networked) {
    WriteArchive({{"pmback98.fsh", Square(8)}});
    Folders().ui640 = folder_;
    ASSERT_EQ(CreateGame(kModeStroke), 1);
    TGame* g = CurrentGame();
    for (int s = 0; s < 2; ++s) g->players->GetPlayer(s)->flags |= kGolferTakesPart;
    g->SetNetworkGame(networked);
  }
  // The round's interface built for it.
  void BuildForTwo(uint32_t networked) {
    GameForTwo(networked);
    BuildGameUI();
  }
};

TEST_F(ShapeTableTest, MissingAndDamagedFilesLeaveTheirEntriesEmpty) {
  std::vector<uint8_t> damaged = Square(4);
  damaged.resize(damaged.size() - 9);
  WriteArchive({{"swball.fsh", Square(4)}, {"swrough.fsh", damaged}, {"putticon.fsh", Square(6)}});
  winapi::testing::TakeDebugOutput();
  EXPECT_EQ(LoadGameUIShapes(&folder_), 27);
  EXPECT_NE(GetGameUIShape(0), 0u);
  EXPECT_EQ(GetGameUIShape(1), 0u);
  EXPECT_EQ(GetGameUIShape(2), 0u);
  EXPECT_NE(GetGameUIShape(kGameUIWorkShape), 0u);
  EXPECT_NE(GetGameUIShape(29), 0u);
  for (uint32_t past : {30u, 31u, 0xFFFFFFFFu}) EXPECT_EQ(GetGameUIShape(past), 0u) << past;
  const std::string out = winapi::testing::TakeDebugOutput();
  EXPECT_NE(out.find("ERROR: game UI file <swshadow.fsh> was not loaded."), std::string::npos);
  EXPECT_NE(out.find("ERROR: game UI file <swrough.fsh> was not loaded."), std::string::npos);
  EXPECT_EQ(out.find("<swball.fsh>"), std::string::npos);
  // A missing frame draws nothing.
  EXPECT_EQ(GameUIFrame(1, 0), nullptr);
  EXPECT_EQ(GameUIFrame(29, 1), nullptr);
  ASSERT_NE(GameUIFrame(29, 0), nullptr);
  FreeGameUIShapes();
  for (uint32_t i = 0; i < kGameUIShapeCount; ++i) EXPECT_EQ(GetGameUIShape(i), 0u) << i;
}

TEST_F(ShapeTableTest, TheFirstBuildMakesTheListHiddenAndLaterBuildsLoadNothing) {
  WriteArchive({{"pmback98.fsh", Square(8)}});
  winapi::testing::TakeDebugOutput();
  Folders().ui640 = folder_;
  DestroyGameUI();  // nothing built: harmless
  BuildGameUI();
  ASSERT_TRUE(GameUIBuilt());
  TGameUIEventHandlerList* list = InRound().list;
  EXPECT_EQ(CurrentHandlerList(), list);
  EXPECT_EQ(list->keyboardNavigation, 0);
  EXPECT_EQ(list->reverseDrawing, 1);
  ASSERT_GE(list->Count(), 2u);
  for (uint32_t i = 0; MA_EventHandler* e = list->At(i); ++i)
    EXPECT_EQ(e->flags & (kHandlerShown | kHandlerEnabled), 0u) << i;
  const TGameUIManager& m = GameUIManager();
  EXPECT_EQ(m.inputEnabled + m.shotInputAllowed + m.chatAllowed, 3u);
  const MemHandle panel = GetGameUIShape(kShapePanelBack);
  EXPECT_NE(panel, 0u);
  winapi::testing::TakeDebugOutput();
  BuildGameUI();
  EXPECT_EQ(InRound().list, list);
  EXPECT_EQ(GetGameUIShape(kShapePanelBack), panel);
  EXPECT_EQ(winapi::testing::TakeDebugOutput().find("was not loaded"), std::string::npos);
  DestroyGameUI();
  EXPECT_FALSE(GameUIBuilt());
  EXPECT_EQ(CurrentHandlerList(), nullptr);
  EXPECT_EQ(InRound().shotUI, nullptr);
  EXPECT_EQ(GetGameUIShape(kShapePanelBack), 0u);
}

// The build opens the course's animations (the waving flags, the divot, sand and splash movies) from the
// installation's ANIM folder, one set that the scene plays from too; the tear-down frees them, and the scene has them
// back when it next needs them.
TEST_F(ShapeTableTest, TheBuildOpensTheCourseAnimationsTheSceneSharesAndTheTearDownFreesThem) {
  WriteArchive({{"pmback98.fsh", Square(8)}});
  Folders().ui640 = folder_;
  std::filesystem::create_directories(root_ + "/c/DATA/ANIM");
  for (const char* name : {"flagsoft.fsh", "flaghn.fsh", "flaghe.fsh", "flaghs.fsh", "flaghw.fsh", "flaghne.fsh",
                           "flaghnw.fsh", "divot.fsh", "sand.fsh", "splash.fsh"})
    shapetools::writefile(root_ + "/c/DATA/ANIM/" + name, Square(6));
  // The installation's DATA folder, on a drive of no label (as the scene names it, by its folder alone).
  winapi::testing::MapDrive('E', root_ + "/c");
  const char* keptData = Facts().dataFolder;
  Facts().dataFolder = "\\DATA";
  FreeAnimationShapes();
  SceneMovies& m = Movies();
  ASSERT_EQ(m.flags[0].frameCount, 0);
  BuildGameUI();
  ASSERT_TRUE(GameUIBuilt());
  for (const TShapeMovie& flag : m.flags) EXPECT_GT(flag.frameCount, 0);
  for (const TShapeMovie& ground : m.ground) EXPECT_GT(ground.frameCount, 0);
  const uint8_t* flagFrame = m.flags[3].FrameRef(1);
  const uint8_t* divotFrame = m.ground[0].FrameRef(1);
  ASSERT_NE(flagFrame, nullptr);
  // The scene asks for its movies: the build's set serves it, nothing is opened again.
  LoadSceneMovies(Facts().dataFolder);
  EXPECT_EQ(m.flags[3].FrameRef(1), flagFrame);
  EXPECT_EQ(m.ground[0].FrameRef(1), divotFrame);
  // A later build of the same round loads nothing either.
  BuildGameUI();
  EXPECT_EQ(m.flags[3].FrameRef(1), flagFrame);
  // A waving flag plays from them: it leaves the list before they go.
  ASSERT_EQ(AddAnimation(2, GameFlagAnimation(false), 0, 0, 0), 0);
  ASSERT_TRUE(ListedAnimation(GameFlagAnimation(false)));
  DestroyGameUI();
  for (const TShapeMovie& flag : m.flags) EXPECT_EQ(flag.frameCount, 0);
  for (const TShapeMovie& ground : m.ground) EXPECT_EQ(ground.frameCount, 0);
  EXPECT_FALSE(ListedAnimation(GameFlagAnimation(false)));
  // The scene's next use opens them again.
  LoadSceneMovies(Facts().dataFolder);
  EXPECT_GT(m.flags[3].frameCount, 0);
  EXPECT_GT(m.ground[2].frameCount, 0);
  FreeAnimationShapes();
  Facts().dataFolder = keptData;
  winapi::testing::MapDrive('E', "");
}

// The text strip is 1.6 lines of the standard font high, or 1.6 times 146 and 182 pixels at the sizes 3 and 4; the
// first build makes it so.
TEST_F(ShapeTableTest, TheTextStripsHeightFollowsTheInterfaceSize) {
  const struct {
    int size;
    int32_t line, height;
  } cases[] = {{0, 15, 24}, {1, 15, 24}, {2, 20, 32}, {3, 15, 233}, {4, 15, 291}};
  for (const auto& c : cases) EXPECT_EQ(TextStripHeight(c.size, c.line), c.height) << c.size;
  WriteArchive({{"pmback98.fsh", Square(8)}});
  const int kept = Facts().sizeSetting;
  Facts().sizeSetting = 3;
  Folders().ui1024 = folder_;
  BuildGameUI();
  ASSERT_NE(InRound().textStrip, nullptr);
  EXPECT_EQ(InRound().textStrip->height, 233);
  DestroyGameUI();
  Facts().sizeSetting = kept;
}

// An online tournament whose game reports its shots in detail (a tour card read, reporting on, a report level above
// 1) plays against the shot clock; without any one of these the clock stays off.
TEST_F(ShapeTableTest, ADetailedOnlineTournamentTurnsTheShotClockOn) {
  WriteArchive({{"pmback98.fsh", Square(8)}});
  Folders().ui640 = folder_;
  const int32_t card = TourCardPresent;
  const struct {
    int mode;
    int32_t card;
    uint32_t reporting, level;
    bool clock;
  } cases[] = {{kModeNetTournament, 1, 1, 2, true},  {kModeNetTournament, 0, 1, 2, false},
               {kModeNetTournament, 1, 0, 2, false}, {kModeNetTournament, 1, 1, 1, false},
               {kModeStroke, 1, 1, 2, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.card << c.reporting << c.level);
    ASSERT_EQ(CreateGame(c.mode), 1);
    TGame* g = CurrentGame();
    g->SetShotClock(false);
    if (auto* t = dynamic_cast<CINetTournamentGame*>(g)) t->reporting = c.reporting, t->reportLevel = c.level;
    TourCardPresent = c.card;
    // The clock's face (made without its fonts, which this test has not): the build adds it when the clock is on.
    auto* clock = new TShotClockUI;
    InRound().shotClock = clock;
    BuildGameUI();
    ASSERT_TRUE(GameUIBuilt());
    EXPECT_EQ(g->IsShotClockOn(), c.clock);
    bool listed = false;
    for (uint32_t i = 0; MA_EventHandler* e = InRound().list->At(i); ++i) listed = listed || e == clock;
    EXPECT_EQ(listed, c.clock);
    DestroyGameUI();
    // A clock the list held went with it; one it never held is ours to free.
    if (InRound().shotClock) delete InRound().shotClock;
    InRound().shotClock = nullptr;
    DeleteCurrentGame();
  }
  TourCardPresent = card;
}

// The list is built hidden and disabled, but the chat box of a network round is no turn's control: it stays
// enabled, so its lines age in every golfer's turn.
TEST_F(ShapeTableTest, ANetworkRoundsChatBoxIsBuiltEnabledAndItsLinesAge) {
  BuildForTwo(1);
  TGameChat* chat = ChatBox();
  ASSERT_NE(chat, nullptr);
  EXPECT_NE(chat->flags & kHandlerEnabled, 0u);
  chat->AddLine("GOLFER: hello");
  winapi::testing::AdvanceClock(TGameChat::kLineLife + 1);
  InRound().list->OnIdle();
  EXPECT_TRUE(chat->lines.empty());
  DestroyGameUI();
  DeleteCurrentGame();
}

// A line being typed when a shot ends steps aside for the shot (the end of a shot suspends the chat box) and comes
// back with its text for the next golfer's turn, and again when the round's interface is built anew for a hole.
TEST_F(ShapeTableTest, ALineBeingTypedWhenAShotEndsComesBackForTheNextTurnAndTheNextHole) {
  BuildForTwo(1);
  TGameChat* chat = ChatBox();
  ASSERT_NE(chat, nullptr);
  for (const char c : std::string("wait")) chat->OnChar(static_cast<uint16_t>(c));
  ASSERT_TRUE(chat->IsEditing());
  const struct {
    const char* when;
    void (*after)();
  } kCases[] = {{"the next turn", ShowGolferToPlay}, {"the next hole", BuildGameUI}};
  for (const auto& c : kCases) {
    chat->Suspend();
    EXPECT_FALSE(chat->EditShown()) << c.when;
    c.after();
    EXPECT_TRUE(chat->IsEditing()) << c.when;
    EXPECT_EQ(chat->EditText(), "wait") << c.when;
  }
  DestroyGameUI();
  DeleteCurrentGame();
}

// A chat line being typed takes the person's keys on the round's own screen, the in-round list or the after-shot
// list; over a list that was made current in their place (a dialog's), the keys are that list's, not chat.
TEST_F(ShapeTableTest, TypingGoesToTheChatLineOnlyWhileTheRoundsOwnListIsCurrent) {
  struct KeyProbe : MA_EventHandler {
    KeyProbe() : MA_EventHandler(kHandlerShown | kHandlerEnabled, 0, 0, 1, 1) {}
    int OnChar(uint16_t) override { return ++keys, 1; }
    int keys = 0;
  };
  BuildForTwo(1);
  CurrentGame()->roundRunning = 1;
  TGameChat* chat = ChatBox();
  ASSERT_NE(chat, nullptr);
  ASSERT_NE(InRound().afterShot, nullptr);
  KeyProbe probe;
  TMA_EventHandlerList dialog;
  dialog.AddHandler(&probe);
  InRoundOnCommand('h');
  ASSERT_TRUE(chat->IsEditing());
  const struct {
    const char* what;
    TMA_EventHandlerList* current;
    bool chat;
  } kCases[] = {{"the in-round list", InRound().list, true},
                {"the after-shot list", InRound().afterShot, true},
                {"a dialog's list", &dialog, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    CurrentHandlerList() = c.current;
    const std::string typed = chat->EditText();
    const int keys = probe.keys;
    InRoundOnCommand('i');
    EXPECT_EQ(chat->EditText(), c.chat ? typed + "i" : typed);
    EXPECT_EQ(probe.keys, c.chat ? keys : keys + 1);
  }
  CurrentHandlerList() = InRound().list;
  dialog.RemoveHandler(&probe);
  DestroyGameUI();
  DeleteCurrentGame();
}

// The interface's reset for a new hole takes back a tip offered in the last one, except while the game's interface
// phase is 2 or 3.
TEST_F(ShapeTableTest, TheResetForANewHoleClearsTheTipOfferUnlessTheInterfacePhaseKeepsIt) {
  WriteArchive({{"pmback98.fsh", Square(8)}});
  Folders().ui640 = folder_;
  ASSERT_EQ(CreateGame(kModeStroke), 1);
  BuildGameUI();
  ASSERT_TRUE(GameUIBuilt());
  for (const uint16_t phase : {0, 1, 2, 3, 4}) {
    CurrentGame()->SetInterfacePhase(phase);
    Tips().trigger = 8;
    BuildGameUI();
    EXPECT_EQ(Tips().trigger, phase == 2 || phase == 3 ? 8 : -1) << phase;
  }
  DestroyGameUI();
  DeleteCurrentGame();
}

// The shot controls redrawn over the view bring the menu bar back with them in a network round only.
TEST_F(ShapeTableTest, RedrawingTheShotControlsDrawsTheMenuBarInANetworkRound) {
  struct DrawCount : MA_EventHandler {
    DrawCount() : MA_EventHandler(kHandlerShown | kHandlerEnabled, 0, 0, 1, 1) {}
    void Draw(int) override { ++draws; }
    int draws = 0;
  };
  for (const uint32_t networked : {0u, 1u}) {
    BuildForTwo(networked);
    TMenuBarADV* bar = SharedMenuBar();
    ASSERT_NE(bar, nullptr);
    DrawCount count;
    bar->controls.AddHandler(&count);
    RedrawShotControls();
    EXPECT_EQ(count.draws, networked ? 1 : 0) << networked;
    bar->controls.RemoveHandler(&count);
    DestroyGameUI();
    DeleteCurrentGame();
  }
}

// A network that carries voice, or not.
class VoiceNetwork : public NetworkProvider {
 public:
  explicit VoiceNetwork(bool voice) : voice_(voice) {}
  bool VoiceExists() override { return voice_; }

 private:
  bool voice_;
};

// The build lists the round's handlers in a fixed order: the shot controls with the optional controls of the
// manager (chat box, mic button, shot clock, then the hole panel), the tips button, the overhead view, the golfer,
// and the targeting arc last. Input reaches them in that order and drawing runs the other way, so the arc and the
// golfer are drawn first and the panels over them.
TEST_F(ShapeTableTest, TheBuildListsTheRoundsHandlersInTheirFixedOrder) {
  NetworkProvider* const network = Svc().network;
  VoiceNetwork net(true);
  Svc().network = &net;
  GameForTwo(1);
  CurrentGame()->SetShotClock(true);
  InRound().shotClock = new TShotClockUI;
  BuildGameUI();
  ASSERT_TRUE(GameUIBuilt());
  const InRoundHandlers& h = InRound();
  const struct {
    const char* name;
    const MA_EventHandler* handler;
  } kOrder[] = {{"shot controls", h.shotUI}, {"chat box", h.chat},         {"mic button", h.mic},
                {"shot clock", h.shotClock}, {"hole panel", h.holeGraphic}, {"tips button", Tips().button},
                {"overhead view", h.overhead}, {"golfer", h.golfer},      {"targeting arc", h.targeting}};
  const auto place = [](const MA_EventHandler* e) {
    for (uint32_t i = 0; const MA_EventHandler* listed = InRound().list->At(i); ++i)
      if (listed == e) return static_cast<int>(i);
    return -1;
  };
  int last = -1;
  for (const auto& o : kOrder) {
    ASSERT_NE(o.handler, nullptr) << o.name;
    const int at = place(o.handler);
    EXPECT_GT(at, last) << o.name << " listed at " << at;
    last = at;
  }
  // The manager's controls come as one run: the hole panel straight after the shot clock, the tips button after it.
  EXPECT_EQ(place(h.holeGraphic), place(h.shotClock) + 1);
  EXPECT_EQ(place(Tips().button), place(h.holeGraphic) + 1);
  DestroyGameUI();
  if (InRound().shotClock) delete InRound().shotClock;
  InRound().shotClock = nullptr;
  DeleteCurrentGame();
  Svc().network = network;
}

// Neither is the mic button a turn's control: where the network carries voice it is built shown, enabled and ready
// to be pressed in any golfer's turn; without voice there is none.
TEST_F(ShapeTableTest, ANetworkRoundsMicButtonIsBuiltReadyWhereTheNetworkCarriesVoice) {
  NetworkProvider* const network = Svc().network;
  for (const bool voice : {true, false}) {
    VoiceNetwork net(voice);
    Svc().network = &net;
    BuildForTwo(1);
    MA_EventHandler* mic = InRound().mic;
    if (voice) {
      ASSERT_NE(mic, nullptr);
      ASSERT_EQ(mic, static_cast<MA_EventHandler*>(MicButton()));
      EXPECT_TRUE(mic->IsShownAndEnabled());
      EXPECT_EQ(MicButton()->state, TMicButton::kReady);
    } else {
      EXPECT_EQ(mic, nullptr);
    }
    DestroyGameUI();
    DeleteCurrentGame();
    Svc().network = network;
  }
}

// The mic button that memory cannot hold fails the controls' creation with "memory was full"; the shot controls
// and the chat box made before it stay.
TEST_F(ShapeTableTest, AMicButtonThatCannotBeMadeFailsTheControlsWithMemoryFull) {
  NetworkProvider* const network = Svc().network;
  VoiceNetwork net(true);
  Svc().network = &net;
  GameForTwo(1);
  {
    TMA_EventHandlerList first, second;
    gFailingNothrowSize = sizeof(TMicButton);
    const int result = GameUIManager().CreateControls(&first, 1, 1);
    gFailingNothrowSize = 0;
    EXPECT_EQ(result, ERR_MEMORYFULL);
    EXPECT_EQ(InRound().mic, nullptr);
    EXPECT_NE(InRound().shotUI, nullptr);
    EXPECT_NE(InRound().chat, nullptr);
    // With memory again the next creation makes it and succeeds.
    EXPECT_EQ(GameUIManager().CreateControls(&second, 1, 1), 0);
    EXPECT_NE(InRound().mic, nullptr);
  }
  // The lists held them alone.
  InRound().mic = nullptr;
  InRound().chat = nullptr;
  InRound().shotUI = nullptr;
  DeleteCurrentGame();
  Svc().network = network;
}

// A 10 x 10 button whose left half is opaque.
class HalfButton : public TInRoundButton {
 public:
  HalfButton() : TInRoundButton(0) {
    left = 10;
    top = 10;
    right = 20;
    bottom = 20;
    frame_ = UiFile({UiFrame(10, 10, [](int x, int) { return x < 5; })});
    SetMaskShape(locateshapenum(frame_.data(), 0));
  }
  const uint8_t* GetHitShape(int) override { return locateshapenum(frame_.data(), 0); }
  void OnClick() override { ++clicks; }
  int clicks = 0;

 private:
  std::vector<uint8_t> frame_;
};

class InRoundButtonTest : public RoundUiTest {
 protected:
  void SetUp() override {
    RoundUiTest::SetUp();
    button_.flags = kHandlerShown | kHandlerEnabled | kHandlerFocus;
  }
  void TearDown() override {
    DeleteCurrentGame();
    ResetGolfHandler();
    RoundUiTest::TearDown();
  }
  HalfButton button_;
};

TEST_F(InRoundButtonTest, AClickActsOnlyOnAnOpaquePixelWithTheFocus) {
  struct Case {
    int16_t x, y;
    uint32_t flags;
    int clicks;
  } cases[] = {
      {12, 15, kHandlerShown | kHandlerEnabled | kHandlerFocus, 1},
      {17, 15, kHandlerShown | kHandlerEnabled | kHandlerFocus, 0},  // transparent, inside the rectangle
      {25, 15, kHandlerShown | kHandlerEnabled | kHandlerFocus, 0},
      {12, 15, kHandlerShown | kHandlerEnabled, 0},                  // no focus: only loses it
      {12, 15, kHandlerEnabled | kHandlerFocus, 0},                  // hidden
  };
  for (const Case& c : cases) {
    button_.clicks = 0;
    button_.flags = c.flags;
    const int taken = button_.OnMouseUp(c.x, c.y, 0);
    EXPECT_EQ(button_.clicks, c.clicks) << c.x << "," << c.y << " flags " << c.flags;
    EXPECT_EQ(taken, c.clicks);
    if (!c.clicks) {
      EXPECT_EQ(button_.flags & kHandlerFocus, 0u);
    }
  }
}

// The click sound plays only while the sound settings have sounds on and menu sounds on; the click acts either way.
TEST_F(InRoundButtonTest, TheClickSoundFollowsTheSoundSettings) {
  struct Sounds : SoundProvider {
    std::vector<int> played;
    uint32_t PlayMenuSound(int index) override {
      played.push_back(index);
      return 1;
    }
  } sound;
  const Services saved = Svc();
  Services s = saved;
  s.sound = &sound;
  InstallServices(s);
  const uint8_t settings = SoundSettings();
  const struct {
    uint8_t bits;
    size_t sounds;
  } cases[] = {{0x1F, 1}, {kSoundAll | kSoundMenu, 1}, {kSoundAll, 0}, {kSoundMenu, 0}, {0x00, 0}, {0x1E, 0}};
  for (const auto& c : cases) {
    SoundSettings() = c.bits;
    sound.played.clear();
    button_.clicks = 0;
    button_.flags = kHandlerShown | kHandlerEnabled | kHandlerFocus;
    EXPECT_EQ(button_.OnMouseUp(12, 15, 0), 1) << int(c.bits);
    EXPECT_EQ(button_.clicks, 1) << int(c.bits);
    EXPECT_EQ(sound.played.size(), c.sounds) << int(c.bits);
    if (!sound.played.empty()) EXPECT_EQ(sound.played[0], 0);
  }
  SoundSettings() = settings;
  InstallServices(saved);
}

TEST_F(InRoundButtonTest, AWaitingNetworkStepRefusesInputOnlyInANetworkGame) {
  ASSERT_EQ(CreateGame(0), 1);
  for (const bool networked : {false, true})
    for (const uint32_t status : {0x70au, 0x723u, 0x70du}) {
      CurrentGame()->networked = networked ? 1 : 0;
      GolfState.status = status;
      button_.clicks = 0;
      button_.flags = kHandlerShown | kHandlerEnabled | kHandlerFocus;
      button_.OnMouseUp(12, 15, 0);
      const bool refused = networked && status != 0x70du;
      EXPECT_EQ(button_.clicks, refused ? 0 : 1) << networked << " " << std::hex << status;
      EXPECT_EQ(button_.IsPointerOver(12, 15, 0), refused ? 0 : 1);
    }
}

TEST_F(InRoundButtonTest, ThePressedLookFollowsThePointerWhileAButtonIsHeld) {
  struct Counting : HalfButton {
    void Draw(int) override { ++draws; }
    void OnPointerLeave(int16_t, int16_t) override { ++leaves; }
    int draws = 0, leaves = 0;
  } b;
  b.flags = kHandlerShown | kHandlerEnabled | kHandlerFocus;
  Input().buttonHeld = 1;
  SetCursorPos(12, 15);
  b.OnIdle();
  EXPECT_EQ(b.draws, 1);
  b.OnIdle();
  EXPECT_EQ(b.draws, 1);
  SetCursorPos(18, 15);
  b.OnIdle();
  EXPECT_EQ(b.draws, 2);
  EXPECT_EQ(b.leaves, 1);
  Input().buttonHeld = 0;
  SetCursorPos(12, 15);
  b.OnIdle();
  EXPECT_EQ(b.draws, 2);
}

TEST_F(InRoundButtonTest, EraseRestoresTheMaskedPixelsAndDropsAMaskOfAFreedTable) {
  WindowDesc* back = RoleImage(kRoleErase)->window;
  Fill(back, 0x1234);
  Fill(Back(), 0x7777);
  button_.Erase(0);
  EXPECT_EQ(Pixel(Back(), 12, 15), 0x1234);
  EXPECT_EQ(Pixel(Back(), 17, 15), 0x7777);
  // The mask came before the table was freed: it is never read again.
  FreeGameUIShapes();
  Fill(Back(), 0x7777);
  button_.Erase(0);
  EXPECT_EQ(Pixel(Back(), 12, 15), 0x7777);
  EXPECT_EQ(button_.MaskShape(), nullptr);
}

TEST_F(InRoundButtonTest, RestoreScreenRectRepaintsTheWholeScreenWithoutARectangle) {
  Fill(RoleImage(kRoleErase)->window, 0x0F0F);
  Fill(Back(), 0);
  RestoreScreenRect(nullptr);
  EXPECT_EQ(CountNot(Back(), 0x0F0F), 0);
  Fill(Back(), 0);
  const MARect r{2, 3, 6, 5};
  RestoreScreenRect(&r);
  EXPECT_EQ(CountNot(Back(), 0), 8);
}

// The golfer to play is a person here by the record's person bit and this machine's turn, whatever kind of golfer
// object holds the record: the full shot panel shows only then.
TEST_F(InRoundButtonTest, ThePersonBitAndTheLocalTurnDecideWhoPlaysHere) {
  ASSERT_EQ(CreateGame(0), 1);
  TGame* g = CurrentGame();
  struct Case {
    bool computerObject;
    uint32_t flags;
    bool networked;
    uint16_t current;
    bool person;
  } cases[] = {
      {false, kGolferTakesPart | kGolferFlag5, false, 0, true},
      {false, kGolferTakesPart, false, 0, false},  // a person's object without the bit
      {true, kGolferTakesPart | kGolferFlag5, false, 0, true},
      {true, kGolferTakesPart, false, 0, false},
      {false, kGolferTakesPart | kGolferFlag5, true, 1, false},  // another machine's golfer
      {false, kGolferTakesPart | kGolferFlag5, true, 0, true},
  };
  TShotUIManager panel;
  panel.userWord = 1;
  for (const Case& c : cases) {
    g->networked = 0;
    ASSERT_EQ(g->players->SetComputer(c.current, c.computerObject), kRecordOk);
    g->players->GetPlayer(c.current)->flags = c.flags;
    g->networked = c.networked ? 1 : 0;
    g->localPlayer = 0;
    g->state.currentPlayer = c.current;
    EXPECT_EQ(PersonToPlay(), c.person) << c.computerObject << " " << c.flags << " " << c.networked;
    EXPECT_EQ(panel.BackgroundFrame(), c.person ? 1 : 2);
  }
}

TEST(ShotUITest, MoneyAndGameMessages) {
  EXPECT_EQ(FormatMoney(5), "$5");
  EXPECT_EQ(FormatMoney(999), "$999");
  EXPECT_EQ(FormatMoney(1000), "$1,000");
  EXPECT_EQ(FormatMoney(1234567), "$1,234,567");
  EXPECT_EQ(GameMessageText(0, "x"), "This hole is halved.");
  EXPECT_EQ(GameMessageText(6, "Ada"), "Ada has won the Shoot-Out!");
  EXPECT_EQ(GameMessageText(8, "Ada"), "");
}

}  // namespace
