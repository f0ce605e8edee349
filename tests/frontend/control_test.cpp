// The control base: hit test, press tracking, hot keys, and the fire protocol from trigger to click handler.
#include "fefixture.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "frontend/textbutton.h"

namespace {

int gFired = 0;
void CountFire(TGenericControlADV*) { ++gFired; }

// A control over a rectangle that draws nothing.
class Plain : public TGenericControlADV {
 public:
  explicit Plain(uint32_t controlFlags = 0)
      : TGenericControlADV(0, 'Q', 1, kKindButton, kHandlerShown | kHandlerEnabled, controlFlags, nullptr) {
    left = 10, top = 10, right = 40, bottom = 30;
    clickHandler = CountFire;
  }
  void Draw(int) override { ++draws; }
  int draws = 0;
};

}  // namespace

class ControlTest : public FrontEndTest {
 protected:
  void SetUp() override {
    FrontEndTest::SetUp();
    gFired = 0;
  }
  void Idle(Plain& c, int passes = 1) {
    for (int i = 0; i < passes; ++i) c.OnIdle();
  }
  void Pointer(int x, int y, bool held) {
    SetCursorPos(x, y);
    Input().buttonHeld = held ? 1 : 0;
  }
};

TEST_F(ControlTest, ClickFiresOnceAfterTheSoundHasEnded) {
  struct Case {
    const char* name;
    bool audible;
    int clicks;
  } cases[] = {{"silent", false, 1}, {"sound playing", true, 1}, {"two clicks in one sound", true, 2}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    gFired = 0;
    sound_.audible = k.audible;
    sound_.playing = false;
    Plain c;
    c.SetFocus(1);
    for (int i = 0; i < k.clicks; ++i) {
      Pointer(20, 20, true);
      ASSERT_EQ(c.OnMouseDown(20, 20, 0), 1);
      Pointer(20, 20, false);
      ASSERT_EQ(c.OnMouseUp(20, 20, 0), 1);
      Idle(c);
    }
    EXPECT_EQ(RunFires(), k.audible ? 0 : 1);
    sound_.playing = false;  // the sound ends
    Idle(c, 3);
    RunFires();
    EXPECT_EQ(gFired, 1);
    EXPECT_EQ(sound_.started, k.audible ? 1 : sound_.started);
    sound_.started = 0;
  }
}

TEST_F(ControlTest, ReleaseOutsideDoesNotFireAndDropsTheFocus) {
  Plain c;
  c.SetFocus(1);
  Pointer(20, 20, true);
  c.OnMouseDown(20, 20, 0);
  Idle(c);
  EXPECT_EQ(c.pointerInside, 1);
  Pointer(100, 100, true);
  Idle(c);
  EXPECT_EQ(c.pointerInside, 0);
  Pointer(100, 100, false);
  EXPECT_EQ(c.OnMouseUp(100, 100, 0), 0);
  Idle(c, 2);
  EXPECT_EQ(RunFires(), 0);
  EXPECT_EQ(gFired, 0);
  EXPECT_FALSE(c.HasFocus());
}

TEST_F(ControlTest, AutoRepeatFiresEveryPassWhileHeldAndNotOnRelease) {
  Plain c(CF_AUTO_FIRE);
  c.SetFocus(1);
  Pointer(20, 20, true);
  c.OnMouseDown(20, 20, 0);
  Idle(c);  // the pointer enters: pressed look
  Idle(c, 3);
  EXPECT_EQ(gFired, 3);
  Pointer(20, 20, false);
  c.OnMouseUp(20, 20, 0);
  Idle(c, 2);
  RunFires();
  EXPECT_EQ(gFired, 3);
}

TEST_F(ControlTest, HotKeysMatchLettersInEitherCaseOnly) {
  struct Case {
    uint16_t hot, typed;
    bool matches;
  } cases[] = {{'Q', 'q', true}, {'q', 'Q', true}, {'Q', 'Q', true}, {'1', '1', true}, {'[', '{', false}, {'Q', 'W', false}};
  for (const Case& k : cases) {
    Plain c;
    c.SetHotKeys({k.hot});
    EXPECT_EQ(c.OnChar(k.typed), k.matches ? 1 : 0) << char(k.hot) << " " << char(k.typed);
    EXPECT_EQ(c.matchedHotKey, k.matches ? 1 : 0);
  }
}

TEST_F(ControlTest, KeyUpControlTakesThePressAndTriggersOnRelease) {
  Plain c(CF_FIRE_ON_KEY_UP);
  EXPECT_EQ(c.OnChar('q'), 1);
  EXPECT_FALSE(c.controlFlags & CF_FIRE_PENDING);
  EXPECT_EQ(c.OnKeyUp('Q'), 1);
  EXPECT_TRUE(c.controlFlags & CF_FIRE_PENDING);
  Idle(c);
  RunFires();
  EXPECT_EQ(gFired, 1);
}

TEST_F(ControlTest, HotKeyListsEndWithinEightWords) {
  Plain c;
  c.SetHotKeys({'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i'});
  EXPECT_EQ(c.codes[7], 0);
  EXPECT_EQ(c.OnChar('g'), 1);
  EXPECT_EQ(c.OnChar('h'), 0);
}

TEST_F(ControlTest, ControlWithoutHandlerIsInert) {
  Plain c;
  c.clickHandler = nullptr;
  EXPECT_EQ(c.OnMouseDown(20, 20, 0), 0);
  EXPECT_EQ(c.OnChar('Q'), 0);
}

TEST_F(ControlTest, FireForADestroyedControlIsDropped) {
  auto* c = new Plain;
  c->Trigger(0);
  c->OnIdle();
  delete c;
  EXPECT_EQ(RunFires(), 1);
  EXPECT_EQ(gFired, 0);
}

TEST_F(ControlTest, ShadowFrameOfDepthZeroOnlyHalvesTheRectangle) {
  WindowDesc* w = createwindowadra(20, 20, 16, 1);
  ASSERT_NE(w, nullptr);
  auto* p = reinterpret_cast<uint16_t*>(w->pixels);
  for (int i = 0; i < 20 * w->rowbytes / 2; ++i) p[i] = 0xFFFF;
  MARect out{};
  DrawShadowFrame(MARect{5, 5, 10, 10}, 0, w, &out);
  EXPECT_EQ(out.left, 5);
  EXPECT_EQ(out.right, 10);
  const auto at = [&](int x, int y) { return reinterpret_cast<uint16_t*>(w->pixels + y * w->rowbytes)[x]; };
  EXPECT_EQ(at(6, 6), 0x7BEF);
  EXPECT_EQ(at(4, 4), 0xFFFF);
  DrawShadowFrame(MARect{5, 5, 10, 10}, 3, w, &out);
  EXPECT_EQ(out.left, 2);
  EXPECT_LT(at(4, 7), 0xFFFF);  // the ring next to the rectangle is darkened
  EXPECT_LE(at(4, 7), at(2, 7));  // darkest next to the rectangle
  removewindow(w);
}

// ---- text buttons ----------------------------------------------------------------------------------------------

namespace {

TTextButtonADV* NewTextButton(const char* caption, int32_t alignment, uint16_t hotKey = 'o') {
  auto* b = new TTextButtonADV(100, 50, caption, LoadFrontEndFont("hal10b.ffn"), 0, hotKey, 1, 1, kKindButton,
                               kHandlerShown | kHandlerEnabled, 0, nullptr);
  b->alignment = alignment;
  b->Layout();
  b->clickHandler = CountFire;
  return b;
}

}  // namespace

// Letters typed on a screen are text: a text button answers its letter only with Alt held, while Enter, Escape
// and the special keys match as they are.
TEST_F(ControlTest, TextButtonsTakeTheirLetterOnlyWithAlt) {
  struct Case {
    const char* what;
    uint16_t code;
    bool matches;
  } cases[] = {
      {"plain o", 'o', false},
      {"plain O", 'O', false},
      {"Alt+O", kKeyAlt + 'O', true},
      {"Alt+Q", kKeyAlt + 'Q', false},
      {"Escape", kKeyEscape, true},
      {"Enter", kKeyEnter, true},
      {"space, printable", ' ', false},
      {"F1, a special key", kKeyF1, true},
      {"Alt+F1's code", kKeyAlt + kKeyF1, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::unique_ptr<TTextButtonADV> b(NewTextButton("Ok", 1));
    b->SetHotKeys({'o', kKeyEscape, kKeyEnter, kKeyF1});
    b->matchedHotKey = 9;
    EXPECT_EQ(b->OnChar(k.code), k.matches ? 1 : 0);
    EXPECT_EQ(b->matchedHotKey != 0, k.matches);
    sound_.playing = false;
    for (int pass = 0; pass < 3; ++pass) b->OnIdle();
    RunFires();
    EXPECT_EQ(gFired, k.matches ? 1 : 0);
    gFired = 0;
  }
}

// The rectangle hugs the caption by alignment: three pixels under it, and no room above.
TEST_F(ControlTest, TextButtonRectangleByAlignment) {
  std::unique_ptr<TTextButtonADV> probe(NewTextButton("Caption", 1));
  FontSelect(probe->font, nullptr, kAlignLeft, 0, 0, 0, 0);
  const int32_t w = FontStringWidth("Caption", 0), h = FontHeight();
  ASSERT_GT(w, 1);
  ASSERT_GT(h, 0);
  struct Case {
    const char* caption;
    int32_t alignment, left, right;
  } cases[] = {
      {"Caption", 0, 100 - w - 3, 102}, {"Caption", 1, 100 - w / 2 - 1, 100 + w / 2}, {"Caption", 2, 98, 100 + w},
      {nullptr, 0, 97, 102},            {nullptr, 1, 99, 100},                        {nullptr, 2, 98, 100},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.alignment) + (k.caption ? " caption" : " none"));
    std::unique_ptr<TTextButtonADV> b(NewTextButton(k.caption, k.alignment));
    EXPECT_EQ(b->left, k.left);
    EXPECT_EQ(b->right, k.right);
    EXPECT_EQ(b->top, 50);
    EXPECT_EQ(b->bottom, 50 + h + 3);
  }
  // A y of -1 keeps the button's height on the screen.
  std::unique_ptr<TTextButtonADV> b(NewTextButton("Caption", 2));
  b->SetAnchor(200, -1);
  EXPECT_EQ(b->left, 198);
  EXPECT_EQ(b->top, 50);
  b->SetAnchor(200, 70);
  EXPECT_EQ(b->top, 70);
}

// The hot letter is drawn again over itself, lightened: the first of the button's hot keys that stands in the
// caption's first 64 characters, its capital looked for first.
TEST_F(ControlTest, TextButtonEmphasisesItsHotLetter) {
  const std::string late = std::string(64, '.') + "z";
  struct Case {
    const char* what;
    std::string caption;
    std::initializer_list<uint16_t> keys;
    int32_t alignment;
    int lit;  // the emphasised character, -1 none
  } cases[] = {
      {"first letter", "Ok", {'o'}, 2, 0},
      {"capital before a small one", "Cancel", {'c'}, 2, 0},
      {"small letter inside", "Exit", {'x'}, 1, 1},
      {"right-aligned", "Exit", {'x'}, 0, 1},
      {"the first key that occurs", "Take", {kKeyEscape, 'q', 'k'}, 2, 2},
      {"an Alt code's letter", "Stats", {kKeyAlt + 't'}, 2, 1},
      {"a special key has no letter", "a!b", {kKeyPageUp}, 2, -1},
      {"no such letter", "Yes", {'q'}, 2, -1},
      {"beyond the 64th character", late, {'z'}, 2, -1},
  };
  // White captions, the most common, show their letter in a light grey.
  const uint16_t plain = Pixel565(0xFFFFFF), lit = Pixel565(0xC0C0C0);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Fill(Back(), 0);
    std::unique_ptr<TTextButtonADV> b(NewTextButton(k.caption.c_str(), k.alignment));
    b->SetHotKeys(k.keys);
    b->Draw(0);
    EXPECT_EQ(b->HotKeyIndex(), k.lit);
    FontSelect(b->font, nullptr, kAlignLeft, 0, 0, 0, 0);
    const auto size = static_cast<int32_t>(k.caption.size());
    // The caption is placed by its width as drawn: its black shadow takes one pixel more.
    const int32_t width = FontStringWidth(k.caption.c_str(), 0) + 1, h = FontHeight();
    const int32_t textLeft = k.alignment == 2 ? 100 : k.alignment == 1 ? 100 - width / 2 : 100 - (width - 1);
    for (int32_t i = 0; i < size; ++i) {
      const int32_t x0 = textLeft + (i ? FontStringWidth(k.caption.c_str(), i) : 0);
      if (x0 + FontCharWidth(k.caption[static_cast<size_t>(i)]) > kWidth) break;  // off the screen
      int plainPixels = 0, litPixels = 0;
      for (int32_t y = 50; y < 50 + h; ++y)
        for (int32_t x = x0; x < x0 + FontCharWidth(k.caption[static_cast<size_t>(i)]); ++x) {
          const uint16_t v = Pixel(Back(), x, y);
          plainPixels += v == plain;
          litPixels += v == lit;
          if (v != plain && v != lit) EXPECT_EQ(v, 0) << "character " << i;
        }
      if (k.caption[static_cast<size_t>(i)] == ' ') continue;
      EXPECT_EQ(litPixels > 0, i == k.lit) << "character " << i;
      EXPECT_EQ(plainPixels > 0, i != k.lit) << "character " << i;
    }
  }
}

// Every state colour keeps its hot letter apart from the rest of the caption.
TEST_F(ControlTest, HotLetterColourDiffersFromEachDefaultColour) {
  struct Case {
    uint32_t caption, letter;
  } cases[] = {{0xFFFFFF, 0xC0C0C0}, {0xE0E0E0, 0xB1B1B1}, {0xFF1010, 0xC03A3A}, {0x000000, 0x313131}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.caption);
    const uint16_t letter = HotKeyColour(Pixel565(k.caption));
    EXPECT_EQ(letter, Pixel565(k.letter));
    EXPECT_NE(letter, Pixel565(k.caption));
  }
}

// The caption's colour by state: focus, pressed inside it or a toggle that is on, a label, a disabled button.
TEST_F(ControlTest, TextButtonColourByState) {
  enum Look { kNormal, kDisabled, kFocus, kPressed };
  struct Case {
    const char* what;
    bool handler, enabled, focus, pressedInside, pressedOutside, toggle;
    Look look;
  } cases[] = {
      {"idle", true, true, false, false, false, false, kNormal},
      {"focus", true, true, true, false, false, false, kFocus},
      {"pressed inside", true, true, true, true, false, false, kPressed},
      {"pressed, pointer gone out", true, true, true, false, true, false, kFocus},
      {"toggle on with focus", true, true, true, false, false, true, kPressed},
      {"toggle on without focus", true, true, false, false, false, true, kNormal},
      {"disabled", true, false, true, false, false, false, kDisabled},
      {"label", false, true, true, false, false, false, kNormal},
      {"disabled label", false, false, false, false, false, false, kDisabled},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::unique_ptr<TTextButtonADV> b(NewTextButton("Ok", 1));
    b->SetColors(0x102030, 0x405060, 0x708090, 0xA0B0C0);
    if (!k.handler) b->clickHandler = nullptr;
    if (!k.enabled) b->flags &= ~kHandlerEnabled;
    if (k.focus) b->flags |= kHandlerFocus;
    b->pressed = k.pressedInside || k.pressedOutside;
    b->pointerInside = k.pressedInside;
    if (k.toggle) b->controlFlags |= CF_SELECTED;
    const uint16_t expected[] = {Pixel565(0x102030), Pixel565(0x405060), Pixel565(0x708090), Pixel565(0xA0B0C0)};
    EXPECT_EQ(b->StateColour(), expected[k.look]);
  }
}

// The dialogs' steppers go round their count both ways; a count of 0 leaves 0 forward and -1 backward.
TEST(IndexWrapTest, StepsGoRoundTheCount) {
  const struct {
    int index, count, next, prev;
  } cases[] = {{0, 3, 1, 2}, {1, 3, 2, 0}, {2, 3, 0, 1}, {0, 1, 0, 0}, {0, 0, 0, -1}, {4, 5, 0, 3}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.index << " of " << k.count);
    EXPECT_EQ(NextIndexWrap(k.index, k.count), k.next);
    EXPECT_EQ(PrevIndexWrap(k.index, k.count), k.prev);
  }
}

namespace {

// The sound layer's objects as the program hands them over: a record per object made.
struct HookLog {
  std::vector<std::string> made;
  int destroyed = 0, played = 0;
  bool playing = false;
  std::array<int, 9> menu{};  // the shared menu objects
  int sharedMade = 0;
} gHookLog;
TSoundADV* AsSound(void* p) { return static_cast<TSoundADV*>(p); }
std::array<std::unique_ptr<int>, 4> gObjects;  // storage standing for the layer's objects
int gNextObject = 0;

const ClickSoundHooks kHooks = {
    [](const char* sample) {
      gHookLog.made.emplace_back(sample);
      gObjects[gNextObject % 4] = std::make_unique<int>(gNextObject);
      return AsSound(gObjects[gNextObject++ % 4].get());
    },
    [](TSoundADV*) { ++gHookLog.destroyed; },
    [](TSoundADV*) {
      ++gHookLog.played;
      gHookLog.playing = true;
    },
    [](TSoundADV*) { return gHookLog.playing; },
    [](int index) { return index >= 0 && index < 9 ? AsSound(&gHookLog.menu[index]) : nullptr; },
    [](const char*) {
      ++gHookLog.sharedMade;
      return AsSound(&gHookLog.sharedMade);
    },
};

}  // namespace

// With the program's hooks a control's click sound is an object: its own, made from its sample name and destroyed
// with it, or the shared menu sound; a trigger plays it (with the sound settings on) and the fire waits for its end.
TEST_F(ControlTest, TheClickSoundIsTheSoundLayersObjectOwnOrShared) {
  gHookLog = HookLog{};
  SetClickSoundHooks(&kHooks);
  {
    Plain shared;
    EXPECT_EQ(shared.clickSound, AsSound(&gHookLog.menu[0]));
    EXPECT_FALSE(shared.controlFlags & CF_OWNS_SOUND);
    shared.SetMenuSound(7);
    EXPECT_EQ(shared.clickSound, AsSound(&gHookLog.menu[7]));
    shared.SetFocus(1);
    shared.Trigger(0);
    EXPECT_EQ(gHookLog.played, 1);
    EXPECT_EQ(sound_.started, 0) << "played through the service as well";
    Idle(shared, 2);
    EXPECT_EQ(RunFires(), 0) << "fired while the click plays";
    gHookLog.playing = false;
    Idle(shared);
    EXPECT_EQ(RunFires(), 1);

    auto own = std::make_unique<Plain>();
    own->SetClickSound("button2");
    ASSERT_EQ(gHookLog.made, std::vector<std::string>{"button2"});
    EXPECT_TRUE(own->controlFlags & CF_OWNS_SOUND);
    EXPECT_NE(own->clickSound, nullptr);
    own->ReleaseClickSound();
    EXPECT_EQ(gHookLog.destroyed, 1);
    EXPECT_EQ(own->clickSound, nullptr);
    own->SetClickSound("button3");
    own.reset();
    EXPECT_EQ(gHookLog.destroyed, 2) << "an own sound outlived its control";

    // Sounds or menu sound off: nothing plays and the fire follows at once.
    for (uint8_t settings : {uint8_t{0x02}, uint8_t{0x01}}) {
      SCOPED_TRACE(settings);
      const uint8_t before = SoundSettings();
      SoundSettings() = settings;
      gHookLog.played = 0;
      shared.Trigger(0);
      EXPECT_EQ(gHookLog.played, 0);
      Idle(shared);
      EXPECT_EQ(RunFires(), 1);
      SoundSettings() = before;
    }
  }
  SetClickSoundHooks(nullptr);
}
