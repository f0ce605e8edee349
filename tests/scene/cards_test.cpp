#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "scene/render3d.h"

namespace {

int32_t OnlyKinds1And2(int32_t card) { return card == 1 || card == 2 ? 1 : 0; }

struct Scan {
  uint8_t detected = 0, glide = 0;
  int32_t level = -1;
};

Scan ScanText(const std::string& text) {
  gRenderStart = RenderStart{};
  Scan s;
  ScanCardList(text.data(), text.size(), OnlyKinds1And2, &s.detected, &s.glide, &s.level);
  return s;
}

TEST(CardList, TheFirstCardFoundSetsTheKindsAndBackEndsSetTheLevel) {
  const struct {
    const char* text;
    uint8_t detected, glide;
    int32_t level, cardKind;
  } cases[] = {
      {"1 4\tSoftware\n0 0\tend\n", 4, 0, 2, 1},
      {"5 4\tAbsent\n2 1\tGlideCard\n1 4\tSoftware\n", 1, 1, 2, 2},
      {"1 0\tPlain\n", 4, 0, 1, 1},
      {"1 -1\tWeak\n", 255, 0, 0, 1},
      {"0 0\tend\n1 4\tAfterTheEnd\n", 0, 0, -1, 0},
      // The last line needs no newline.
      {"1 4\tNoNewline", 4, 0, 2, 1},
      {"", 0, 0, -1, 0},
  };
  for (const auto& c : cases) {
    const Scan s = ScanText(c.text);
    EXPECT_EQ(s.detected, c.detected) << c.text;
    EXPECT_EQ(s.glide, c.glide) << c.text;
    EXPECT_EQ(s.level, c.level) << c.text;
    EXPECT_EQ(gRenderStart.detectedCardKind, c.cardKind) << c.text;
  }
  ScanText("2 4\tSecond\n");
  EXPECT_TRUE(gRenderStart.cardKind2);
}

TEST(CardList, LongNamesAndTextWithoutEndAreRead) {
  std::string text = "1 4\t" + std::string(5000, 'x') + "\n";
  EXPECT_EQ(ScanText(text).detected, 4);
  // Text that stops in the middle of a line is not read past its end (the buffer has no terminator).
  std::string cut = "1 4\tSoftwa";
  char* heap = new char[cut.size()];
  std::memcpy(heap, cut.data(), cut.size());
  gRenderStart = RenderStart{};
  Scan s;
  ScanCardList(heap, cut.size(), OnlyKinds1And2, &s.detected, &s.glide, &s.level);
  delete[] heap;
  EXPECT_EQ(s.detected, 4);
}

// After a hardware start: a resolution never stored starts at the smallest, and a card of kind 11 cannot show the
// third size, which is lowered with the notice raised.
// A list that is damaged says how: a whole list, one cut before its end line, noise, a line that names no card.
TEST(CardList, DamagedListsSayWhatIsWrong) {
  const struct {
    std::string text, problem;
  } cases[] = {
      {"3 7\tSoftware-render-module\n1 4\tSoftware-Direct3D-device\n0 0\tend\n", ""},
      {"\n3 7\tSoftware\r\n\n0 0\tend", ""},
      {"", "it is empty"},
      {"3 7\tSoftware-render-module\n1 4\tSoft", "it has no end line (card kind 0): it is cut short"},
      {"3 7\tSoft\x01ware\n0 0\tend\n", "line 1: holds a character that is not printable"},
      {"3 7\tSoftware\nZ\xc3 4\tx\n0 0\tend\n", "line 2: holds a character that is not printable"},
      {"3 7\tSoftware\ncard four\n0 0\tend\n", "line 2: not a card and its back end"},
  };
  for (const auto& c : cases) EXPECT_EQ(CardListProblem(c.text.data(), c.text.size()), c.problem) << c.text;
}

TEST(CardList, TheResolutionIsHeldToWhatTheCardShows) {
  const struct {
    bool stored, kind11;
    int32_t index, expected, notice;
  } cases[] = {
      {false, false, 3, 0, 0}, {true, false, 3, 3, 0}, {true, true, 2, 1, 1},
      {true, true, 3, 3, 0},   {false, true, 2, 0, 0}, {true, false, 2, 2, 0},
  };
  for (const auto& c : cases) {
    int32_t index = c.index, notice = 0;
    FixResolutionForCard(c.stored, c.kind11, &index, &notice);
    EXPECT_EQ(index, c.expected) << c.stored << c.kind11 << c.index;
    EXPECT_EQ(notice, c.notice) << c.stored << c.kind11 << c.index;
  }
}

}  // namespace

// Before a Glide back end starts its variables are set: gamma and the splash always, while the two given empty values
// leave whatever the user's environment holds (and an absent one absent). Other back ends set nothing.
TEST(GlideEnvironment, EmptyValuesKeepTheUsersSettingsAndTheOthersAreOverwritten) {
  const char* const names[] = {"SST_VIDEO_24BPP", "FX_GLIDE_SHAMELESS_PLUG", "FX_GLIDE_NO_SPLASH", "SST_GAMMA",
                               "SSTV2_BGAMMA"};
  for (const char* n : names) unsetenv(n);
  setenv("SST_VIDEO_24BPP", "1", 1);
  setenv("SST_GAMMA", "1.7", 1);
  gRenderStart = RenderStart{};
  gRenderStart.backEndKind = 2;
  SetGlideEnvironment();
  EXPECT_STREQ(getenv("SST_GAMMA"), "1.7") << "not a Glide back end";
  EXPECT_EQ(getenv("FX_GLIDE_NO_SPLASH"), nullptr);
  gRenderStart.backEndKind = 1;
  SetGlideEnvironment();
  EXPECT_STREQ(getenv("SST_VIDEO_24BPP"), "1");
  EXPECT_EQ(getenv("FX_GLIDE_SHAMELESS_PLUG"), nullptr);
  EXPECT_STREQ(getenv("FX_GLIDE_NO_SPLASH"), "1");
  EXPECT_STREQ(getenv("SST_GAMMA"), "1.0");
  EXPECT_STREQ(getenv("SSTV2_BGAMMA"), "1.0");
  for (const char* n : names) unsetenv(n);
  gRenderStart = RenderStart{};
}
