// The round's input entries: the suspension gate, a press that ends the self-running demo, and the key-up codes
// the controls see.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "framework/ui/eventhandler.h"
#include "framework/ui/inputstate.h"
#include "roundui/inroundbutton.h"
#include "roundui/input.h"

namespace {

// A control over the whole screen that notes what reaches it.
struct Probe : MA_EventHandler {
  Probe() : MA_EventHandler(kHandlerEnabled | kHandlerShown, 0, 0, 0, 0) { left = top = 0, right = 800, bottom = 600; }
  int OnMouseDown(int16_t, int16_t, uint8_t) override { return ++presses, 1; }
  int OnChar(uint16_t) override { return ++keys, 1; }
  int OnKeyUp(uint16_t code) override { return ups.push_back(code), 1; }
  int OnKeyDown(uint16_t code) override { return ups.push_back(code), 1; }
  int OnIdle() override { return ++idles, 1; }
  int presses = 0, keys = 0, idles = 0;
  std::vector<uint16_t> ups;
};

class InputRoutingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    list_.AddHandler(&probe_);
    CurrentHandlerList() = &list_;
  }
  void TearDown() override {
    CurrentHandlerList() = nullptr;
    list_.RemoveHandler(&probe_);
    InRoundInputSuspended() = 0;
    RoundInput().demoRunning = 0;
  }
  Probe probe_;
  TMA_EventHandlerList list_;
};

// Suspended input is dropped while the idle work goes on; the self-running demo clears the suspension, and there a
// press or a key ends the demo and reaches no control, while releases do not end it.
TEST_F(InputRoutingTest, SuspensionDropsInputButNotIdleAndTheDemoTakesThePressItself) {
  InRoundInputSuspended() = 1;
  InRoundOnButtonDown(100, 100, 0);
  InRoundOnCommand('x');
  InRoundOnIdle();
  EXPECT_EQ(probe_.presses, 0);
  EXPECT_EQ(probe_.keys, 0);
  EXPECT_EQ(probe_.idles, 1);
  InRoundInputSuspended() = 0;
  InRoundOnButtonDown(100, 100, 0);
  InRoundOnCommand('x');
  EXPECT_EQ(probe_.presses, 1);
  EXPECT_EQ(probe_.keys, 1);
  const struct {
    const char* what;
    bool press;
  } demoCases[] = {{"a button press", true}, {"a key", false}};
  for (const auto& c : demoCases) {
    SCOPED_TRACE(c.what);
    InRoundInputSuspended() = 1;
    RoundInput().demoRunning = 1;
    InRoundOnKeyUp(0x25);
    EXPECT_EQ(RoundInput().demoRunning, 1) << "a release does not end the demo";
    if (c.press) InRoundOnButtonDown(100, 100, 0);
    else InRoundOnCommand(' ');
    EXPECT_EQ(InRoundInputSuspended(), 0);
    EXPECT_EQ(probe_.presses, 1);
    EXPECT_EQ(probe_.keys, 1);
    RoundInput().demoRunning = 0;
  }
}

// A press that a flush dropped while the demo ran ends it at the next idle pass; one dropped outside it does not.
TEST_F(InputRoutingTest, APressFlushedDuringTheDemoEndsItAtTheNextIdlePass) {
  Input().pressesFlushed = 1;
  InRoundOnIdle();
  EXPECT_EQ(probe_.idles, 1);
  Input().pressesFlushed = 1;
  RoundInput().demoRunning = 1;
  InRoundOnIdle();
  EXPECT_EQ(probe_.idles, 1) << "the pass ends the demo instead";
  EXPECT_EQ(Input().pressesFlushed, 0u);
}

TEST(KeyUpTranslation, NavigationKeysF1AndCapitalsBecomeTheCodesTheControlsKnow) {
  const struct {
    uint16_t in, out;
  } cases[] = {{0x21, 0x121}, {0x25, 0x125}, {0x28, 0x128}, {0x2E, 0x12E}, {0x70, 0x170}, {'A', 'a'},
               {'Z', 'z'},   {0x20, 0x20},  {0x29, 0x29},  {0x2D, 0x2D},  {0x71, 0x71},  {'a', 'a'}, {'5', '5'}};
  for (const auto& c : cases) EXPECT_EQ(TranslateKeyUp(c.in), c.out) << std::hex << c.in;
}

}  // namespace
