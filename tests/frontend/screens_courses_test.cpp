// The courses screen: its title on the installation's art, another course chosen, the disc prompt cancelled.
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

// The installation's art lets the Courses title read: its green stands out from what lies under it (a contrast of
// at least 4.5 to 1; the blue-green field gave barely 3).
TEST_F(ScreensTest, TheCoursesTitleReadsOnTheInstallationsArt) {
  const auto rgb = [](uint16_t p) {
    return std::array<double, 3>{((p >> 11) & 31) * 255.0 / 31, ((p >> 5) & 63) * 255.0 / 63, (p & 31) * 255.0 / 31};
  };
  const auto luminance = [](const std::array<double, 3>& c) {
    const auto lin = [](double v) { v /= 255; return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c[0]) + 0.7152 * lin(c[1]) + 0.0722 * lin(c[2]);
  };
  ShowCoursesScreen(nullptr);
  ASSERT_NE(CoursesScreen, nullptr);
  Pump(2);
  WindowDesc* w = DrawnImage()->window;
  const uint16_t ink = Pixel565(0x00AA00), shadow = Pixel565(0x3F3F3F);
  int inked = 0;
  double brightest = 0;
  for (int32_t y = 104; y < 128; ++y) {
    const auto* row = reinterpret_cast<const uint16_t*>(w->pixels + y * w->rowbytes);
    for (int32_t x = 172; x < 262; ++x) {
      if (row[x] == ink) ++inked;
      else if (row[x] != shadow) brightest = std::max(brightest, luminance(rgb(row[x])));
    }
  }
  ASSERT_GT(inked, 50) << "the title is not drawn";
  EXPECT_GE((luminance(rgb(ink)) + 0.05) / (brightest + 0.05), 4.5);
}

TEST_F(ScreensTest, CoursesScreenPicksAnotherCourseAndKeepsItOnMainMenu) {
  ShowMainMenu();
  ShowCoursesScreen(nullptr);
  ASSERT_NE(CoursesScreen, nullptr);
  TListBoxADV* list = CoursesScreen->list;
  const ListEntry* marsh = list->Find("Marshdale");
  ASSERT_NE(marsh, nullptr);  // the long name cut at '^'
  const int row = list->RowOf(marsh);
  Click(list->left + 40, list->top + row * list->RowHeight() + 3);
  Pump(2);
  EXPECT_EQ(CurrentGame()->courseName, "MARSHDALE");
  EXPECT_EQ(CourseBlurb(), "Windy heath holes. Bring a coat.");
  EXPECT_EQ(CurrentCourseDescription().coursePairs[0][1], 72);
  EXPECT_EQ(CurrentGame()->courseNumber, FindCourseByName("MARSHDALE"));
  EXPECT_EQ(CurrentGame()->courseLongName, "Marshdale^Heath");
  AltKey('m');
  Pump(4);
  EXPECT_NE(MainMenuScreen, nullptr);
  EXPECT_EQ(CurrentGame()->courseName, "MARSHDALE");
  // Cancel puts the course back.
  ShowCoursesScreen(nullptr);
  list = CoursesScreen->list;
  const int sedge = list->RowOf(list->Find("Sedgefen"));
  Click(list->left + 40, list->top + sedge * list->RowHeight() + 3);
  Pump(2);
  EXPECT_EQ(CurrentGame()->courseName, "SEDGEFEN");
  Key(27);
  Pump(4);
  EXPECT_EQ(CurrentGame()->courseName, "MARSHDALE");
}

TEST_F(ScreensTest, ACancelledDiscPromptKeepsThePreviousCourse) {
  // MARSHDALE's files are on no disc: choosing it asks for the disc, and cancelling keeps SEDGEFEN.
  std::filesystem::remove(Installation() + "/DATA/COURSES/MARSHDALE/practice.dat");
  ShowMainMenu();
  ShowCoursesScreen(nullptr);
  EXPECT_NE(CoursesScreen->logo, 0u);  // SEDGEFEN's logo
  TListBoxADV* list = CoursesScreen->list;
  const int row = list->RowOf(list->Find("Marshdale"));
  ASSERT_GE(row, 0);
  const int x = list->left + 40, y = list->top + row * list->RowHeight() + 3;
  // The row's click fires once it has sounded; the prompt that opens then takes the answer.
  Answer(27);
  Click(x, y);
  Pump(4);
  EXPECT_EQ(LastMessageText().rfind("Please insert the ", 0), 0u) << LastMessageText();
  EXPECT_EQ(CurrentGame()->courseName, "SEDGEFEN");
  EXPECT_EQ(list->RowOf(list->Current()), list->RowOf(list->Find("Sedgefen")));
  EXPECT_EQ(CurrentScreen, CoursesScreen);
  // The description alone ends with an error once its prompt is cancelled, instead of asking again.
  CurrentGame()->courseName = "MARSHDALE";
  PostMessageA(nullptr, WM_CHAR, 27, 0);
  EXPECT_EQ(LoadCourseDescription(), ERR_USERABORT);
  // Tee off on that course: the prompt cancelled, no round starts and the main menu stays.
  TakePart(0, "Ada");
  ShowMainMenu();
  MARect r{};
  TeeOffButton->GetRect(&r);
  Answer(27);
  Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  Pump(4);
  EXPECT_NE(MainMenuScreen, nullptr);
  EXPECT_TRUE(golf_.empty());
  CurrentGame()->courseName = "SEDGEFEN";
}
