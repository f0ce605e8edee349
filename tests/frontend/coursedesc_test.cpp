// The course description read from a course folder's COURSE.DAT and practice.dat.
#include <gtest/gtest.h>

#include <string>

#include "frontend/coursedesc.h"

namespace {

// Gives all eighteen holes the same second number, so a test can tell which file filled a slot:
// the cases use 4 for COURSE.DAT and 5 for practice.dat.
std::string Pairs(int second) {
  std::string text;
  for (int h = 1; h <= 18; ++h) text += std::to_string(h) + " " + std::to_string(second) + "\n";
  return text;
}

// Stops right after the two course-wide pairs that follow the description line, so whatever a test
// appends is read as hole pairs, beginning with hole 1.
const std::string kHead = "COURSE 1\nfolder X\ntitle X\ndescription\n18 71\n-3 40\n";

// The sizes are passed beside the bytes, so a text may break off at any point, even within a pair,
// and an empty practice file is simply length 0.
MenuCourseDescription Parse(const std::string& course, const std::string& practice) {
  MenuCourseDescription d;
  ParseCourseDescription(reinterpret_cast<const uint8_t*>(course.data()), course.size(),
                         reinterpret_cast<const uint8_t*>(practice.data()), practice.size(), d);
  return d;
}

TEST(CourseMenuDescription, PracticeFilesThatAreDamagedOrHoldPairsNoCourseHasAreNamed) {
  const struct {
    std::string text;
    std::string found;
  } cases[] = {
      {"PRACTICE 1\n1 4\n2 3\n0 0\n", ""},
      {"PRACTICE 1\n1 4\n", ""},  // a file that ends early leaves the rest as it was
      {"PRACTICE 1\n40 9\n", "pair 1 is 40 9"},
      {"PRACTICE 1\n1 4\n2 7\n", "pair 2 is 2 7"},
      {"PRACTICE 1\n1 4\n-3 4\n", "pair 2 is -3 4"},
      {"PRACTICE 1\n0 4\n", "pair 1 is 0 4"},
      {"", "it is empty"},
      {"PRACTICE 1\n1 4\n0", "line 3: not ended by a line break"},
      {"PRACTICE 1\r\n1 4\r\n\x5a\x41\x01 3\r\n", "line 3: holds a character that is not printable"},
      {"PRACTICE 1\n1 4\n\xc3 2\n", "line 3: holds a character that is not printable"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PracticeFileProblem(reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size()), c.found) << c.text;
}

}  // namespace

TEST(CourseMenuDescription, ReadsPairsAndBlurbAsWritten) {
  // The blank line and About stay out of the blurb. Its lines lose their outer spaces and carriage
  // returns and are joined by one space, and the empty line between them adds nothing.
  const MenuCourseDescription d = Parse(kHead + Pairs(4) + "\nAbout\nReed beds,\r\n  wide water.  \n\nThe end.\n",
                                    "PRACTICE 1\n" + Pairs(5));
  EXPECT_EQ(d.coursePairs[0][0], 18);
  EXPECT_EQ(d.coursePairs[0][1], 71);
  EXPECT_EQ(d.coursePairs[1][0], -3);
  EXPECT_EQ(d.coursePairs[1][1], 40);
  // practice.dat's pairs take the same slots after COURSE.DAT's.
  EXPECT_EQ(d.holePairs[0][0], 1);
  EXPECT_EQ(d.holePairs[17][0], 18);
  EXPECT_EQ(d.holePairs[17][1], 5);
  EXPECT_EQ(d.blurb, "Reed beds, wide water. The end.");
}

TEST(CourseMenuDescription, StopsAtEitherFilesEnd) {
  const struct {
    const char* name;
    std::string course, practice;
    // Hole 18's second number shows how far reading got: 5 when practice.dat reached it, 4 when
    // only COURSE.DAT did, 0 when neither did.
    int lastHoleSecond;
    const char* blurb;
  } cases[] = {
      {"no description line", "COURSE 1\nfolder X\ntitle X\nholes 18\n", "PRACTICE 1\n" + Pairs(5), 5, ""},
      {"pairs cut short", kHead + "1 4\n2 4\n3", "PRACTICE 1\n1 5\n", 0, ""},
      {"pair without its second number", kHead + Pairs(4).substr(0, 50) + "7", "PRACTICE 1\n", 0, ""},
      {"no blurb lines", kHead + Pairs(4), "PRACTICE 1\n" + Pairs(5), 5, ""},
      {"empty practice file", kHead + Pairs(4) + "\nAbout\nShort.\n", "", 4, "Short."},
      {"last line without a break", kHead + Pairs(4) + "\nAbout\nNo break", "", 4, "No break"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const MenuCourseDescription d = Parse(c.course, c.practice);
    EXPECT_EQ(d.holePairs[17][1], c.lastHoleSecond);
    EXPECT_EQ(d.blurb, c.blurb);
  }
}

TEST(CourseMenuDescription, BlurbKeepsEightLinesWithinItsLength) {
  std::string lines;
  for (int i = 1; i <= 10; ++i) lines += "line" + std::to_string(i) + "\n";
  EXPECT_EQ(Parse(kHead + Pairs(4) + "\nAbout\n" + lines, "").blurb,
            "line1 line2 line3 line4 line5 line6 line7 line8");
  // Three lines are well under the limit of eight, so only the length limit can cut this text,
  // which would otherwise be 902 characters with its two joining spaces.
  const std::string longLine(300, 'w');
  const MenuCourseDescription d = Parse(kHead + Pairs(4) + "\nAbout\n" + longLine + "\n" + longLine + "\n" + longLine + "\n", "");
  EXPECT_EQ(d.blurb.size(), kCourseBlurbMax);
  // Huge numbers are held, not wrapped.
  EXPECT_EQ(Parse("description\n99999999999 1\n", "").coursePairs[0][0], INT32_MAX);
}
