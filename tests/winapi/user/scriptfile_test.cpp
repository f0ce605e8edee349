// Input scripts read from a file's text: times, keys, typed text and pointer events, and the lines refused.
#include <gtest/gtest.h>

#include <vector>

#include "winapi/inputscript.h"

namespace {

namespace wt = winapi::testing;

TEST(ScriptFileTest, LinesBecomeTimedEvents) {
  std::vector<wt::ScriptedEvent> events;
  std::string error;
  ASSERT_TRUE(wt::ParseInputScript("# the lobby\n1000 click 575 70\n+500 type aB\n+100 press RETURN 30\n"
                                   "2000 key 0x25 down  # left arrow\n2100 move 10 20\n+50 close\n2200 focus off\n+800 focus on\n",
                                   &events, &error))
      << error;
  struct Want {
    uint32_t at;
    wt::ScriptedEvent::Kind kind;
    int key, x, y, button;
    bool down;
  };
  using K = wt::ScriptedEvent;
  const Want want[] = {
      {1000, K::kPointer, 0, 575, 70, 0, false}, {1000, K::kPointer, 0, 575, 70, 1, true},
      {1060, K::kPointer, 0, 575, 70, 1, false}, {1500, K::kKey, 'A', 0, 0, 0, true},
      {1510, K::kKey, 'A', 0, 0, 0, false},      {1540, K::kKey, 0x10, 0, 0, 0, true},
      {1540, K::kKey, 'B', 0, 0, 0, true},       {1550, K::kKey, 'B', 0, 0, 0, false},
      {1555, K::kKey, 0x10, 0, 0, 0, false},     {1680, K::kKey, 0x0D, 0, 0, 0, true},
      {1710, K::kKey, 0x0D, 0, 0, 0, false},     {2000, K::kKey, 0x25, 0, 0, 0, true},
      {2100, K::kPointer, 0, 10, 20, 0, false},  {2150, K::kClose, 0, 0, 0, 0, true},
      {2200, K::kFocus, 0, 0, 0, 0, false},      {3000, K::kFocus, 0, 0, 0, 0, true},
  };
  ASSERT_EQ(events.size(), std::size(want));
  for (size_t i = 0; i < events.size(); ++i) {
    const wt::ScriptedEvent& e = events[i];
    EXPECT_EQ(e.atMs, want[i].at) << i;
    EXPECT_EQ(e.kind, want[i].kind) << i;
    EXPECT_EQ(e.down, want[i].down) << i;
    if (e.kind == K::kKey) {
      EXPECT_EQ(e.key, want[i].key) << i;
    } else if (e.kind == K::kPointer) {
      EXPECT_EQ(e.x, want[i].x) << i;
      EXPECT_EQ(e.y, want[i].y) << i;
      EXPECT_EQ(e.button, want[i].button) << i;
    }
  }
}

// An await line holds the lines after it until its file exists; a mark line makes its file once the lines before
// it have played and waits for none. Either starts a part whose times count from its own start.
TEST(ScriptFileTest, AwaitAndMarkLinesSplitTheScriptIntoPartsTimedFromTheirStart) {
  // Each part's file to wait for or make, and its events: how many, the first one's time and key (0: a pointer).
  struct Part {
    const char *await, *mark;
    size_t events;
    uint32_t firstAt;
    int firstKey;
  };
  const struct {
    const char* text;
    std::vector<Part> parts;
  } cases[] = {
      {"1000 press A\nawait /tmp/round started \n+200 press B\nawait /tmp/two\n50 click 1 2\n",
       {{"", "", 2, 1000, 'A'}, {"/tmp/round started", "", 2, 200, 'B'}, {"/tmp/two", "", 3, 50, 0}}},
      {"500 click 3 4\nmark /tmp/clicked\n+600 press B\nmark /tmp/end\n",
       {{"", "", 3, 500, 0}, {"", "/tmp/clicked", 2, 600, 'B'}, {"", "/tmp/end", 0, 0, 0}}},
  };
  for (const auto& c : cases) {
    std::vector<wt::ScriptPart> parts;
    std::string error;
    ASSERT_TRUE(wt::ParseInputScriptParts(c.text, &parts, &error)) << error;
    ASSERT_EQ(parts.size(), c.parts.size()) << c.text;
    for (size_t i = 0; i < parts.size(); ++i) {
      EXPECT_EQ(parts[i].await, c.parts[i].await) << c.text << i;
      EXPECT_EQ(parts[i].mark, c.parts[i].mark) << c.text << i;
      ASSERT_EQ(parts[i].events.size(), c.parts[i].events) << c.text << i;
      if (parts[i].events.empty()) continue;
      EXPECT_EQ(parts[i].events[0].atMs, c.parts[i].firstAt) << c.text << i;
      EXPECT_EQ(parts[i].events[0].kind, c.parts[i].firstKey ? wt::ScriptedEvent::kKey : wt::ScriptedEvent::kPointer)
          << c.text << i;
      if (c.parts[i].firstKey) EXPECT_EQ(parts[i].events[0].key, c.parts[i].firstKey) << c.text << i;
    }
  }
  // Only a file's script can wait or mark; an await or a mark with no file is refused.
  std::vector<wt::ScriptPart> parts;
  std::vector<wt::ScriptedEvent> events;
  std::string error;
  for (const char* text : {"100 press A\nawait /tmp/x\n", "100 press A\nmark /tmp/x\n"}) {
    EXPECT_FALSE(wt::ParseInputScript(text, &events, &error)) << text;
    EXPECT_EQ(error, "await and mark are played from a script file only") << text;
  }
  EXPECT_FALSE(wt::ParseInputScriptParts("100 press A\nawait  \n", &parts, &error));
  EXPECT_EQ(error, "line 2: await needs a file");
  EXPECT_FALSE(wt::ParseInputScriptParts("100 press A\nmark\n", &parts, &error));
  EXPECT_EQ(error, "line 2: mark needs a file");
}

// A follow line ends a file's script: the driver outside gives the rest. Nothing may come after it, and only a file
// can follow.
TEST(ScriptFileTest, AFollowLineEndsTheScriptWithThePipeItReads) {
  std::vector<wt::ScriptPart> parts;
  std::string error;
  ASSERT_TRUE(wt::ParseInputScriptParts("100 press A\nawait /tmp/ready\nfollow /tmp/driver pipe \n", &parts, &error))
      << error;
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[1].await, "/tmp/ready");
  EXPECT_EQ(parts[2].follow, "/tmp/driver pipe");
  EXPECT_TRUE(parts[2].events.empty());
  EXPECT_FALSE(wt::ParseInputScriptParts("follow /tmp/p\n100 press A\n", &parts, &error));
  EXPECT_EQ(error, "line 2: nothing may follow a follow line");
  EXPECT_FALSE(wt::ParseInputScriptParts("follow\n", &parts, &error));
  EXPECT_EQ(error, "line 1: follow needs a file");
  std::vector<wt::ScriptedEvent> events;
  EXPECT_FALSE(wt::ParseInputScript("follow /tmp/p\n", &events, &error));
  EXPECT_EQ(error, "follow is played from a script file only");
}

TEST(ScriptFileTest, DamagedLinesAreRefusedWithTheirNumber) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"100 click 5\n", "line 1: a pointer event needs x and y"},
      {"# fine\n100 press NOSUCHKEY\n", "line 2: unknown key \"NOSUCHKEY\""},
      {"100 key A sideways\n", "line 1: a key goes down or up"},
      {"abc click 1 2\n", "line 1: bad time \"abc\""},
      {"500 move 1 2\n100 move 1 2\n", "line 2: times must not go back"},
      {"100 jump\n", "line 1: unknown event \"jump\""},
      {"100 type a!\n", "line 1: cannot type '!'"},
      {"100\n", "line 1: an event needs a time and a kind"},
      {"100 click 1 2 thumb\n", "line 1: unknown button \"thumb\""},
      {"100 focus away\n", "line 1: focus needs on or off"},
  };
  for (const auto& c : cases) {
    std::vector<wt::ScriptedEvent> events;
    std::string error;
    EXPECT_FALSE(wt::ParseInputScript(c.text, &events, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

}  // namespace
