// Font manager: loading through the game's loader, the standard set by screen size, measuring with the
// shadow, alignment, the caller's text left untouched, and word wrapping with its extent.
#include <map>
#include <string>
#include <vector>

#include "framework/core/errors.h"
#include "framework/core/filetrouble.h"
#include "uifixture.h"

namespace {

// Held in a function-local static, so the contents outlive a test; SetUp empties the map, and the
// list of asked names below, before each one.
std::map<std::string, std::vector<uint8_t>>& Files() {
  static std::map<std::string, std::vector<uint8_t>> files;
  return files;
}
std::vector<std::string>& Asked() {
  static std::vector<std::string> asked;
  return asked;
}

// Notes the name before looking it up, so a font that is missing still shows in Asked. The
// directory and the last argument are ignored, and an unknown name gives handle 0.
MemHandle FromMemory(const char*, const char* name, uint32_t) {
  Asked().push_back(name);
  auto it = Files().find(name);
  return it == Files().end() ? 0 : HandleWith(it->second);
}

// 'W' is 10 wide, 'a' 5, 'A' 8, a space 4; lines are 8 high.
std::vector<uint8_t> TestFont() { return SolidFont({{' ', 1, 4}, {'W', 10, 10}, {'a', 5, 5}, {'A', 8, 8}}); }

}  // namespace

class FontTest : public UiTest {
 protected:
  // The maps are filled and the loader is installed before FontLoad, because that call reads the
  // font through the loader. The background colour 0x0001 is not zero, so shadow pixels can be
  // told from a cleared buffer.
  void SetUp() override {
    UiTest::SetUp();
    Files().clear();
    Asked().clear();
    Files()["test.ffn"] = TestFont();
    frontEnd_.loader = FromMemory;
    ASSERT_EQ(FontLoad(&font_, "fonts", "test.ffn", 0), 0);
    FontSelect(font_, DrawnImage(), kAlignLeft, 0xFFFF, 0x0001, 0, 0);
  }
  // Fonts are freed before the base fixture is taken down. A test may already have freed font_, so
  // FontFree must accept a handle of 0 here.
  void TearDown() override {
    FontFree(&font_);
    FontFreeStandardSet();
    UiTest::TearDown();
  }
  // Leftmost and rightmost columns with drawn pixels (-1 when none).
  std::pair<int, int> Columns() {
    int lo = -1, hi = -1;
    // Each column is left at its first non-zero pixel. Columns are visited from left to right, so
    // the first hit stays in lo and the latest one in hi; anything drawn in colour 0 goes
    // unnoticed.
    for (int32_t x = 0; x < kWidth; ++x)
      for (int32_t y = 0; y < kHeight; ++y)
        if (Pixel(Back(), x, y)) {
          if (lo < 0) lo = x;
          hi = x;
          break;
        }
    return {lo, hi};
  }
  MemHandle font_ = 0;
};

// A count of 0 means the whole string: four W of 10 make 40, and a count of 2 makes 20.
TEST_F(FontTest, MeasuresStringsAndCounts) {
  EXPECT_EQ(FontStringWidth("WWWW", 0), 40);
  EXPECT_EQ(FontStringWidth("WWWW", 2), 20);
  EXPECT_EQ(FontStringWidth("WWWW", 400), 40);  // a count past the end is the whole string
  EXPECT_EQ(FontCharWidth('a'), 5);
  EXPECT_EQ(FontHeight(), 8);
}

// The shadow of 2 is added once to a string, not to each character: 40 + 2 = 42 and 5 + 2 = 7. The
// width of a single character leaves it out.
TEST_F(FontTest, ShadowMakesEveryWidthAndHeightLarger) {
  FontSelect(font_, nullptr, 0, 0xFFFF, 0x0001, 0, 2);
  EXPECT_EQ(FontStringWidth("WWWW", 0), 42);
  EXPECT_EQ(FontStringWidth("a", 0), 7);
  EXPECT_EQ(FontHeight(), 10);
  EXPECT_EQ(FontCharWidth('a'), 5);
}

TEST_F(FontTest, AlignmentPlacesTheLine) {
  // WWWW is 40 wide. Aligned right, x is the last column covered: 100 - 40 + 1 = 61. Centred, half
  // the width lies before x: 100 - 20 = 80.
  struct Case {
    int32_t alignment, x, left;
  } cases[] = {{kAlignRight, 100, 61}, {kAlignCentre, 100, 80}, {kAlignLeft, 100, 100}};
  for (const Case& c : cases) {
    Fill(Back(), 0);
    // A zero font, a null destination and zero colours keep the earlier choice: the text is still
    // drawn in a visible colour into the same buffer, and just the alignment changes.
    FontSelect(0, nullptr, c.alignment, 0, 0, 0, 0);
    FontRecordExtent(1);
    EXPECT_EQ(FontDrawText(c.x, 20, "WWWW"), 40);
    EXPECT_EQ(FontState().extent.left, c.left) << c.alignment;
    EXPECT_EQ(FontState().extent.right, c.left + 40);
    EXPECT_EQ(FontState().extent.top, 20);
    EXPECT_EQ(FontState().extent.bottom, 28);
    // The extent's right edge is exclusive, so the last drawn column is one less than it.
    EXPECT_EQ(Columns(), std::make_pair(c.left, c.left + 39)) << c.alignment;
  }
}

// The returned width is 10 + 2 = 12, while the recorded extent is 14 wide, as it grows by the
// shadow once more. A shadow drawn last would cover part of the face and lower the count of face
// pixels.
TEST_F(FontTest, ShadowIsDrawnFirstInTheBackgroundColourAndGrowsTheExtent) {
  FontSelect(font_, nullptr, kAlignLeft, 0xFFFF, 0x0001, 0, 2);
  FontRecordExtent(1);
  EXPECT_EQ(FontDrawText(10, 10, "W"), 12);
  EXPECT_EQ(FontState().extent.right - FontState().extent.left, 14);
  int shadow = 0, face = 0;
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x) {
      shadow += Pixel(Back(), x, y) == 0x0001;
      face += Pixel(Back(), x, y) == 0xFFFF;
    }
  EXPECT_EQ(face, 60);
  EXPECT_GT(shadow, 0);
}

TEST_F(FontTest, CountedDrawLeavesTheCallersTextAlone) {
  static const char kText[] = "WWaaWW";  // read-only: a write would fault
  // Three characters, W, W and a, take 10 + 10 + 5 = 25, so the last column is 24. The count of 50
  // in the second draw runs past the end and gives the whole text, 4 * 10 + 2 * 5 = 50.
  EXPECT_EQ(FontDrawTextCount(0, 0, kText, 3), 25);
  EXPECT_EQ(Columns().second, 24);
  EXPECT_EQ(FontDrawTextCount(0, 20, kText, 50), 50);
}

TEST_F(FontTest, NothingIsDrawnWithoutADestinationOrAFont) {
  FontResetState();
  EXPECT_EQ(FontDrawText(0, 0, "W"), 0);
  EXPECT_EQ(FontStringWidth("W", 0), 0);
  // The reset also dropped the destination, and the null passed here does not bring it back, so a
  // font alone draws nothing.
  FontSelect(font_, nullptr, kAlignLeft, 0xFFFF, 0, 0, 0);
  EXPECT_EQ(FontDrawText(0, 0, "W"), 0);
  EXPECT_EQ(Columns().first, -1);
}

TEST_F(FontTest, FreeingTheCurrentFontLeavesNone) {
  FontFree(&font_);
  EXPECT_EQ(font_, 0);
  EXPECT_EQ(FontState().font, 0);
  EXPECT_EQ(FontStringWidth("WWWW", 0), 0);
  EXPECT_EQ(FontHeight(), 0);
  EXPECT_EQ(FontDrawText(0, 0, "W"), 0);
}

TEST_F(FontTest, UpperCaseCopiesAreCutAt255Characters) {
  // The width is that of the upper-case copy: 'A' is 8 wide and 'a' is 5, so two make 16. The 400
  // characters below are cut to 255 and measure 255 * 8.
  EXPECT_EQ(FontStringWidthUpper("aa", 0), 16);
  const std::string longText(400, 'a');
  EXPECT_EQ(FontStringWidthUpper(longText.c_str(), 0), 255 * 8);
  char s[] = "aZ09-w";
  StringToUpper(s);
  EXPECT_STREQ(s, "AZ09-W");
  StringToLower(s);
  EXPECT_STREQ(s, "az09-w");
  EXPECT_EQ(FontDrawTextUpper(0, 0, "a"), 8);
}

TEST_F(FontTest, MissingOrDamagedFontsAreRefused) {
  // Starts as a non-zero value, so the zeros checked below prove that a failed load clears the
  // caller's handle.
  MemHandle h = 123;
  EXPECT_EQ(FontLoad(&h, "fonts", "none.ffn", 0), ERR_FILENOTFOUND);
  EXPECT_EQ(h, 0);
  std::vector<uint8_t> bad = TestFont();
  bad.resize(bad.size() / 2);
  Files()["bad.ffn"] = bad;
  // The loader does hand out a handle for the damaged font, so the refusal has to free it for the
  // count to stay the same.
  const int before = MemLiveHandles();
  // A damaged font is not a missing one: the player is told it is damaged, once it can be told.
  ResetFileTrouble();
  EXPECT_EQ(FontLoad(&h, "fonts", "bad.ffn", 0), ERR_READ);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(MemLiveHandles(), before);
  winapi::testing::TakeMessageBoxes();
  EXPECT_TRUE(TellNotedFiles());
  const auto boxes = winapi::testing::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text.rfind("The font C:\\fonts\\bad.ffn is damaged (", 0), 0u) << boxes[0].text;
  EXPECT_FALSE(TellNotedFiles());
}

TEST_F(FontTest, StandardSetFollowsTheScreenSize) {
  const char* const expected[5][3] = {
      {"vex3d-13.ffn", "HAL8b.ffn", "trek36.ffn"}, {"vex3d-14.ffn", "HAL8b.ffn", "trek45.ffn"},
      {"vex3d-14.ffn", "HAL8b.ffn", "trek58.ffn"}, {"vex3d-14.ffn", "HAL12b.ffn", "trek72.ffn"},
      {"vex3d-14.ffn", "HAL12b.ffn", "trek90.ffn"}};
  // SetUp supplied test.ffn alone, so each name of the table is added here before the set is
  // loaded.
  for (int size = 0; size < 5; ++size)
    for (int which = 0; which < 3; ++which) {
      Files()[expected[size][which]] = TestFont();
      EXPECT_STREQ(StandardFontName(size, which), expected[size][which]);
    }
  Facts().sizeSetting = 3;
  Asked().clear();
  EXPECT_EQ(FontLoadStandardSet("fonts"), 0);
  EXPECT_EQ(Asked(), (std::vector<std::string>{"vex3d-14.ffn", "HAL12b.ffn", "trek72.ffn"}));
  for (MemHandle h : StandardFonts) EXPECT_NE(h, 0);
  FontFreeStandardSet();
  for (MemHandle h : StandardFonts) EXPECT_EQ(h, 0);
  EXPECT_STREQ(StandardFontName(9, 0), "vex3d-14.ffn");  // out-of-range settings are held to the table
}

TEST_F(FontTest, StandardSetReportsTheFirstMissingFont) {
  Facts().sizeSetting = 0;
  // The second and third fonts are both absent, yet one message box appears. The first font stays
  // loaded after the failure, and TearDown frees it.
  Files()["vex3d-13.ffn"] = TestFont();
  winapi::testing::TakeMessageBoxes();
  EXPECT_EQ(FontLoadStandardSet("fonts"), 1);
  const auto boxes = winapi::testing::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find(ErrorText(ERR_FILENOTFOUND)), std::string::npos);
  EXPECT_NE(StandardFonts[0], 0);
  EXPECT_EQ(StandardFonts[1], 0);
}

TEST_F(FontTest, WrappingBreaksAtSpacesAndLineEnds) {
  struct Case {
    const char* text;
    int32_t boxWidth;
    int32_t lineEnds;
    int32_t lines;  // rows of text that received pixels
  } cases[] = {
      {"WW WW WW", 50, 1, 2},      // "WW WW" is 44 wide, the third word goes down
      {"WW WW WW", 100, 0, 1},     // fits
      {"WW\nWW", 100, 1, 2},       // a line feed ends the line
      {"WW\r\nWW", 100, 2, 2},     // carriage return and line feed each end one
      {"WWWWWWWW", 25, 3, 4},      // no break point: cut before the character that does not fit
      {"WW    WW", 25, 1, 2},      // leading spaces of the next line are skipped
      {"WW", 5, 2, 2},             // a character wider than the box still takes a line of its own
      {"", 50, 0, 0},
  };
  for (const Case& c : cases) {
    Fill(Back(), 0);
    FontRecordExtent(1);
    // The box's right edge is inclusive: a width of 50 starting at column 10 ends at 59.
    const MARect box{10, 10, 10 + c.boxWidth - 1, 110};
    EXPECT_EQ(FontDrawTextWrapped(0, c.text, box, 10), c.lineEnds) << c.text;
    int rows = 0;
    for (int line = 0; line < 10; ++line) {
      bool any = false;
      // Lines are 10 apart and 8 high, so each text row is searched in its own band. With "\r\n"
      // the middle band stays empty, which gives two line ends and two rows with pixels.
      for (int32_t y = 10 + line * 10; y < 18 + line * 10 && y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) any = any || Pixel(Back(), x, y);
      rows += any;
    }
    EXPECT_EQ(rows, c.lines) << c.text;
    if (c.boxWidth >= 10) {
      EXPECT_LE(Columns().second, box.right) << c.text;
    }
  }
}

TEST_F(FontTest, WrappedExtentIsTheUnionOfItsLines) {
  FontSelect(0, nullptr, kAlignRight, 0, 0, 0, 0);
  FontRecordExtent(1);
  // "WWW a" needs 30 + 4 + 5 = 39 columns and the box has 31, so it breaks once. The wider first
  // line sets left to 50 - 30 + 1 = 21. The offset of 5 moves the top to 15, and the second line
  // starts 12 lower and is 8 high.
  EXPECT_EQ(FontDrawTextWrapped(5, "WWW a", MARect{20, 10, 50, 100}, 12), 1);
  const MARect e = FontState().extent;
  EXPECT_EQ(e.left, 50 - 29);
  EXPECT_EQ(e.right, 50 - 29 + 30);
  EXPECT_EQ(e.top, 15);
  EXPECT_EQ(e.bottom, 15 + 12 + 8);
  EXPECT_EQ(FontState().extentEmpty, 0);
}
