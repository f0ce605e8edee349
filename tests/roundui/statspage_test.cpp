// The statistics page: a golfer's career lines as text and as the drawn column.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "golf/game.h"
#include "golf/playerinfo.h"
#include "frontend/dialog.h"
#include "roundui/statspage.h"
#include "roundui/uitext.h"
#include "screen_fixture.h"

namespace {

using roundtest::RoundPictures;

// Checks how a golfer's stored counters become the statistics page, in three forms: the whole
// text, the separate label and value lines, and the drawn column. Each test builds a golfer in
// memory by setting numbered statistics, then compares the result with exact strings or a stored
// picture. The averages and percentages are worked out from pairs of counters, so many cases are
// about a divisor that is zero or negative. One test also needs a current game, because the text
// leaves out the tournament lines during a network game.
struct Word {
  int index;
  uint32_t value;
};

// Statistics not listed keep the value a new playerInfo_s starts with, which the tests expect to
// read as zero. A name too long for its field is cut by snprintf.
playerInfo_s Golfer(const char* name, std::initializer_list<Word> words) {
  playerInfo_s g;
  std::snprintf(g.name, sizeof g.name, "%s", name);
  for (const Word& w : words) g.SetStatistic(w.index, w.value);
  return g;
}

// The buffer starts full of '#', so the terminator has to come from the formatter. The returned
// length must equal strlen, which means it does not count that terminator.
std::string Text(playerInfo_s& golfer, size_t size = 520) {
  std::vector<char> buffer(size, '#');
  const size_t n = FormatPlayerStatsText(golfer, buffer.data(), buffer.size());
  EXPECT_EQ(n, std::strlen(buffer.data()));
  return buffer.data();
}

// The pairs are chosen to show each line's rounding. Driving average is 6160 / 24 = 256.67, cut to
// 256, while par breakers are 5 / 36 = 13.89%, rounded to 13.9%. Par saves divide by the greens
// missed, 9 / (36 - 18) = 50.0%, and putts by the greens hit, 33 / 18 = 1.833.
const std::vector<Word> kCareer = {
    {kStatLongestDrive, 287},  {kStatFairwaysHit, 20},  {kStatFairwayChances, 28}, {kStatDrivingYards, 6160},
    {kStatDrivesMeasured, 24}, {kStatHolesPlayed, 36},  {kStatGreensInRegulation, 18},
    {kStatPuttsOnGreensHit, 33}, {kStatTotalStrokes, 146}, {kStatRoundsPlayed, 2},  {kStatBestRound, 72},
    {kStatParBreakers, 5},     {kStatParSaves, 9},      {kStatHolesInOne, 1},      {kStatEagles, 2},
    {kStatBirdies, 4},         {kStatTournamentWins, 1}, {kStatTournamentEarnings, 162000},
    {kStatSkinsWins, 3},       {kStatSkinsEarnings, 1500}};

TEST(StatsPage, ACareerAsText) {
  playerInfo_s g = Golfer("Ada Birchall", {});
  for (const Word& w : kCareer) g.SetStatistic(w.index, w.value);
  EXPECT_EQ(Text(g),
            "Player: Ada Birchall\n"
            "Longest Drive: 287 yards\n"
            "Driving Average: 256 yards\n"
            "Driving Accuracy: 71.4%\n"
            "Greens In Regulation: 50.0%\n"
            "Putts / G.I.R.: 1.833\n"
            "Scoring Average: 73.00\n"
            "Best Round: 72 \n"
            "Par Breakers: 13.9%\n"
            "Par Saves: 50.0%\n"
            "Holes-In-One: 1\n"
            "Eagles: 2\n"
            "Birdies: 4\n"
            "Skins Wins: 3\n"
            "Skins Earnings: $1,500\n"
            "Tournament Wins: 1\n"
            "Tournament Earnings: $162,000\n");
}

// A golfer with no rounds: the distance and the plain counts show 0, every average, the best round, the par
// breakers and saves and the earnings show the colon alone.
TEST(StatsPage, AGolferWithNoRoundsAsText) {
  playerInfo_s g = Golfer("New Golfer", {});
  EXPECT_EQ(Text(g),
            "Player: New Golfer\n"
            "Longest Drive: 0 yards\n"
            "Driving Average:\n"
            "Driving Accuracy:\n"
            "Greens In Regulation:\n"
            "Putts / G.I.R.:\n"
            "Scoring Average:\n"
            "Best Round:\n"
            "Par Breakers:\n"
            "Par Saves:\n"
            "Holes-In-One: 0\n"
            "Eagles: 0\n"
            "Birdies: 0\n"
            "Skins Wins: 0\n"
            "Skins Earnings:\n"
            "Tournament Wins: 0\n"
            "Tournament Earnings:\n");
}

// A value per case: the line's text for a table that holds only the words given.
TEST(StatsPage, ValuesWithoutMeaningShowTheColonAlone) {
  // The expected value includes the colon, since the colon belongs to the line's value and not to
  // its label.
  const struct {
    const char* what;
    std::vector<Word> words;
    const char* label;
    const char* value;
  } cases[] = {
      {"nothing played", {}, "Longest Drive", ": 0 yards"},
      {"nothing played", {}, "Driving Average", ":"},
      {"nothing played", {}, "Best Round", ":"},
      {"nothing played", {}, "Holes-In-One", ": 0"},
      {"nothing played", {}, "Skins Earnings", ":"},
      {"every green hit", {{kStatHolesPlayed, 18}, {kStatGreensInRegulation, 18}}, "Par Saves", ":"},
      {"short drives", {{kStatDrivingYards, 5}, {kStatDrivesMeasured, 6}}, "Driving Average", ":"},
      // A damaged table: more greens than holes gives a negative count of holes.
      {"damaged", {{kStatHolesPlayed, 3}, {kStatGreensInRegulation, 9}, {kStatParSaves, 2}}, "Par Saves", ":"},
      {"damaged", {{kStatRoundsPlayed, 0xFFFFFFFF}, {kStatTotalStrokes, 70}}, "Scoring Average", ":"},
      // Counters that overflow when multiplied by 100 in 32 bits.
      {"long career", {{kStatFairwaysHit, 30000000}, {kStatFairwayChances, 40000000}}, "Driving Accuracy", ": 75.0%"},
  };
  // Short drives average 5 / 6, which is 0 in whole yards and so counts as no value. The damaged
  // rows give 3 - 9 = -6 holes and 0xFFFFFFFF rounds, which is -1 when signed. In the long career
  // 30000000 * 100 is 3,000,000,000, past the signed 32-bit limit of 2,147,483,647.
  for (const auto& c : cases) {
    playerInfo_s g = Golfer("Tom", {});
    for (const Word& w : c.words) g.SetStatistic(w.index, w.value);
    // Without this flag a missing or renamed label would compare nothing and the row would pass.
    bool found = false;
    for (const StatsLine& l : PlayerStatsLines(g, false))
      if (std::string(l.label) == c.label) {
        found = true;
        EXPECT_EQ(l.value, c.value) << c.what << ": " << c.label;
      }
    EXPECT_TRUE(found) << c.label;
  }
}

TEST(StatsPage, NoTournamentLinesInANetworkGameAndTheTextKeepsToItsBuffer) {
  playerInfo_s g = Golfer("Ada", {});
  for (const Word& w : kCareer) g.SetStatistic(w.index, w.value);
  const std::vector<StatsLine> lines = PlayerStatsLines(g, true);
  // The two tournament lines are the ones dropped from 16; the player's name is not among these
  // lines, only in the text.
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_STREQ(lines.back().label, "Skins Earnings");
  // The formatter takes no network argument and goes by the current game, so one has to exist
  // here. It is deleted before the small buffers are tried.
  ASSERT_EQ(CreateGame(kModeStroke), 1);
  CurrentGame()->SetNetworkGame(1);
  EXPECT_EQ(Text(g).find("Tournament"), std::string::npos);
  DeleteCurrentGame();
  // A small buffer takes whole lines only.
  EXPECT_EQ(Text(g, 40), "Player: Ada\nLongest Drive: 287 yards\n");
  // In 40 bytes the first two lines take 12 + 25 = 37 and the terminator one more, leaving no room
  // for the 27 of the driving average. One byte holds just the terminator.
  EXPECT_EQ(Text(g, 1), "");
}

class StatsPagePicture : public RoundPictures {};

TEST_F(StatsPagePicture, TheColumnAsDrawn) {
  playerInfo_s g = Golfer("Ada Birchall", {});
  for (const Word& w : kCareer) g.SetStatistic(w.index, w.value);
  const MemHandle font = LoadFrontEndFont("Hal10b.ffn");
  ASSERT_NE(font, 0u);
  // The font must be selected before the column is drawn, as FontHeight in the next call sets the
  // row spacing from it.
  SelectRoundFont(font, DrawnImage(), kAlignLeft, 0xFFFFFF, 1);
  DrawPlayerStatsColumn(g, 20, 20, FontHeight() + 2);
  d3dtest::ExpectGolden(Crop(0, 0, 320, 300), "stats_column", 0, "roundui");
  FreeFrontEndFonts();
}

}  // namespace
