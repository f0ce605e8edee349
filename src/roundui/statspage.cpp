/*
 * Turns a golfer's statistic counters into label and value lines, then delivers them either as
 * text in a caller's buffer or as a drawn two-column page. Both outputs take their lines from the
 * same builder and ask the current game whether it is a network game, so they show the same set.
 * The drawing side shares one line height, which must be set before the first line is drawn.
 */
#include "roundui/statspage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "framework/ui/fontmgr.h"
#include "golf/game.h"
#include "golf/player.h"
#include "roundui/shotui.h"

namespace {

constexpr const char* kPrefix = ":";
// The value column's position is measured from this label, even in a network game where its own
// line is left out.
constexpr const char* kWidestLabel = "Tournament Earnings";
constexpr int32_t kFirstLineOffset = 28;

// The table's words are signed counters; a damaged file may hold anything in them.
int64_t Word(playerInfo_s& golfer, int index) { return static_cast<int32_t>(golfer.GetStatistic(index)); }

// Zero gives ":" alone; 1500 gives ": $1,500".
std::string Money(int64_t amount) { return amount == 0 ? std::string(kPrefix) : ": " + FormatMoney(amount); }

// Zero is written out as ": 0" here, unlike in Money and FormatStatsCount.
std::string Plain(int64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, ": %lld", static_cast<long long>(value));
  return text;
}

// The length is bounded by the array because a name that fills it may have no terminator.
std::string GolferName(const playerInfo_s& golfer) {
  return std::string(golfer.name, strnlen(golfer.name, sizeof golfer.name));
}

}  // namespace

std::string FormatStatsRatio(const char* prefix, const char* format, int64_t numerator, int64_t denominator) {
  if (denominator <= 0) return prefix;
  char pattern[32];
  // The prefix becomes part of the printf pattern, so it must hold no percent sign. ":" and
  // "%1.1f%%" make ": %1.1f%%", and 4500 over 60 then prints ": 75.0%".
  std::snprintf(pattern, sizeof pattern, "%s %s", prefix, format);
  char text[64];
  std::snprintf(text, sizeof text, pattern, static_cast<double>(numerator) / static_cast<double>(denominator));
  return text;
}

std::string FormatStatsCount(const char* prefix, int32_t value, const char* suffix) {
  if (value == 0) return prefix;
  char text[48];
  std::snprintf(text, sizeof text, "%s %d %s", prefix, value, suffix);
  return text;
}

std::vector<StatsLine> PlayerStatsLines(playerInfo_s& golfer, bool networkGame) {
  auto w = [&golfer](int index) { return Word(golfer, index); };
  char longest[32];
  std::snprintf(longest, sizeof longest, ": %i yards", static_cast<int>(w(kStatLongestDrive)));
  std::string average = kPrefix;
  // Guards the division, which drops the fraction: 1000 yards over 3 drives gives 333. An average
  // of 0 keeps the bare prefix.
  if (w(kStatDrivesMeasured) > 0) {
    const int64_t yards = w(kStatDrivingYards) / w(kStatDrivesMeasured);
    char text[32];
    std::snprintf(text, sizeof text, ": %lld yards", static_cast<long long>(yards));
    if (yards != 0) average = text;
  }
  // Par saves are measured against the holes whose green was missed: 18 holes, 10 greens and 4
  // saves give 400 / 8, ": 50.0%". With no missed green the ratio falls back to the prefix.
  const int64_t holes = w(kStatHolesPlayed), greens = w(kStatGreensInRegulation);
  std::vector<StatsLine> lines = {
      {"Longest Drive", longest},
      {"Driving Average", average},
      {"Driving Accuracy", FormatStatsRatio(kPrefix, "%1.1f%%", w(kStatFairwaysHit) * 100, w(kStatFairwayChances))},
      {"Greens In Regulation", FormatStatsRatio(kPrefix, "%1.1f%%", greens * 100, holes)},
      {"Putts / G.I.R.", FormatStatsRatio(kPrefix, "%1.3f", w(kStatPuttsOnGreensHit), greens)},
      {"Scoring Average", FormatStatsRatio(kPrefix, "%1.2f", w(kStatTotalStrokes), w(kStatRoundsPlayed))},
      {"Best Round", FormatStatsCount(kPrefix, static_cast<int32_t>(w(kStatBestRound)), "")},
      {"Par Breakers", FormatStatsRatio(kPrefix, "%1.1f%%", w(kStatParBreakers) * 100, holes)},
      {"Par Saves", FormatStatsRatio(kPrefix, "%1.1f%%", w(kStatParSaves) * 100, holes - greens)},
      {"Holes-In-One", Plain(w(kStatHolesInOne))},
      {"Eagles", Plain(w(kStatEagles))},
      {"Birdies", Plain(w(kStatBirdies))},
      {"Skins Wins", Plain(w(kStatSkinsWins))},
      {"Skins Earnings", Money(w(kStatSkinsEarnings))},
  };
  if (!networkGame) {
    lines.push_back({"Tournament Wins", Plain(w(kStatTournamentWins))});
    lines.push_back({kWidestLabel, Money(w(kStatTournamentEarnings))});
  }
  return lines;
}

size_t FormatPlayerStatsText(playerInfo_s& golfer, char* buffer, size_t size) {
  if (!buffer || size == 0) return 0;
  const TGame* g = CurrentGame();
  std::vector<std::string> rows{"Player: " + GolferName(golfer) + "\n"};
  // With no current game the golfer counts as offline and gets the tournament lines.
  for (const StatsLine& l : PlayerStatsLines(golfer, g && g->IsNetworkGame()))
    rows.push_back(std::string(l.label) + l.value + "\n");
  size_t used = 0;
  for (const std::string& row : rows) {
    // The extra byte is kept for the terminator: with 20 bytes used, a 15-byte row needs a size of
    // at least 36.
    if (used + row.size() + 1 > size) break;  // whole lines only
    std::memcpy(buffer + used, row.data(), row.size());
    used += row.size();
  }
  buffer[used] = 0;
  return used;
}

namespace {

int32_t gStatsLineHeight = 0;  // the page's line height, kept for every line drawn on it

// Right-aligned so that the text ends at x.
void DrawStatsLabel(int32_t x, int32_t y, const char* text) {
  // Alignment is shared font state; the values drawn next rely on it being back at left.
  FontState().alignment = kAlignRight;
  FontDrawText(x, y, text);
  FontState().alignment = kAlignLeft;
}

// Moves y on to the next line, so a line's label has to be drawn before its value.
void DrawStatsLine(int32_t x, int32_t* y, const char* text) {
  FontDrawText(x, *y, text);
  *y += gStatsLineHeight;
}

}  // namespace

void DrawPlayerStatsColumn(playerInfo_s& golfer, int32_t x, int32_t y, int32_t lineHeight) {
  const TGame* g = CurrentGame();
  // Labels end at this x and values start at it, which makes the colons line up.
  const int32_t values = x + FontStringWidth(kWidestLabel, 0) + 10;
  gStatsLineHeight = lineHeight;
  DrawStatsLabel(values, y, "Player");
  FontDrawText(values, y, (": " + GolferName(golfer)).c_str());
  int32_t at = y + kFirstLineOffset;
  for (const StatsLine& l : PlayerStatsLines(golfer, g && g->IsNetworkGame())) {
    DrawStatsLabel(values, at, l.label);
    DrawStatsLine(values, &at, l.value.c_str());
  }
}

void FillPlayerStats(int slot, int32_t x, int32_t y, int32_t lineHeight) {
  TGame* g = CurrentGame();
  TPlayer* p = g && g->players ? g->players->GetPlayer(slot) : nullptr;
  if (p) DrawPlayerStatsColumn(*p, x, y, lineHeight);
}
