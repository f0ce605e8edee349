/*
 * Chooses what the announcer says before, during and after a shot, and how the crowd answers it.
 * RunPreShotCommentary clears the last shot's clips, records distance and lie, and lets the ball's
 * lie pick a chooser; PlayPostShotCommentary later tries its choosers in order and stops at the
 * first that reports a line. A chooser typically builds a clip stem from game mode, score and
 * distance, adds a variant number and queues the clip, with an empty name meaning silence. gState
 * carries the memory between calls, so the pre-shot reset must run before the after-shot choosers
 * read the starting lie and distance.
 */
#include "sound/commentary.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>

#include "course/roster.h"
#include "course/scenedata.h"
#include "course/terrain.h"
#include "framework/core/services.h"
#include "golf/aigolfer.h"
#include "golf/game.h"
#include "golf/predict.h"
#include "sound/effects.h"
#include "sound/situation.h"
#include "sound/soundobject.h"

namespace {

CommentaryState gState;
// Owned here and outside the announcer's chain; StopGolferFactClip deletes it. Null means no fact
// clip exists.
TSoundADV* gFactClip = nullptr;

constexpr float kDegree = 0.0174533f;

// Gives 0 to 32767 and is mostly used for odds: R15() % 3 != 0 holds about two times in three.
int R15() { return static_cast<int>(SoundRandom31() & 0x7FFF); }
uint32_t R31() { return SoundRandom31() & 0x7FFFFFFF; }

uint8_t Settings() { return SoundSettingsByte(); }
// Bit 0x04 of the sound settings turns the announcer on.
bool CommentaryBit() { return (Settings() & 0x04) != 0; }

// The shootout's hold test: a shoot-off (its golfers play from one spot, not the hole) and the game's own hold.
bool ShootoutHold(const TGame& g) {
  // The mode must be tested before the cast, which is unchecked and valid just for a shootout
  // game.
  return g.mode == kModeShootout && static_cast<const TShootoutGame&>(g).shootoffRunning != 0;
}
// No line at all is said while the game holds the announcer.
bool Held(const TGame& g) { return g.commentaryHold != 0 || ShootoutHold(g); }
// Some lines and variants are left out while the game restricts the announcer.
bool Restricted(const TGame& g) { return g.commentaryRestricted != 0 || ShootoutHold(g); }
bool Ending(const TGame& g) { return g.ending != 0 || g.gameOver != 0; }
bool MatchMode(uint16_t m) { return m == kModeMatchPlay || m == kModeFourBall || m == kModeFoursome; }

int Par(int hole) { return Svc().catalogue->HolePar(hole); }

// Formats with one conversion ignore b. The text is cut at 127 characters.
std::string Printf(const char* format, int a, int b = 0) {
  char text[128];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

// The golfer's two-letter sound code from the roster (its body-shape file's first two characters), upper case.
std::string SoundCode(const TPlayer& p) {
  // Without a roster slot the code stays empty, and a shorter body name gives a shorter code.
  const RosterSlot* slot = GolferRosterSlot(static_cast<int>(p.model));
  std::string code;
  for (int i = 0; slot && i < 2 && slot->body[i]; ++i)
    code += static_cast<char>(std::toupper(static_cast<unsigned char>(slot->body[i])));
  return code;
}

bool Human(const TPlayer& p) { return !p.IsComputer(); }

// The lie is the high four bits of a surface code: 0x53 gives lie 5.
int LieOf(uint8_t surface) { return surface >> 4; }

// Turns the lie back into a surface code with zero low bits, so lie 5 is tested as 0x50.
bool IsWaterLie(int lie) { return IsWaterSurface(static_cast<uint8_t>(lie << 4)); }
bool IsOutLie(int lie) {
  const CourseSceneData& c = CurrentCourseScene();
  if (lie == kLieOutOfBounds) return true;
  // Zero entries are skipped; otherwise an empty place in the list would put lie 0 out of bounds.
  for (uint8_t code : c.outOfBounds)
    if (code && lie == LieOf(code)) return true;
  return false;
}
// The course's one code that is not counted as out of bounds.
bool IsExceptedFromOut(int lie) {
  const uint8_t code = CurrentCourseScene().notOutOfBounds;
  return code != 0 && lie == LieOf(code);
}
bool IsSandLie(int lie) { return lie == kLieSand || lie == kLieBunker; }
// Upper case lets callers compare with fixed names whatever case the course uses. A lie outside 0
// to 15 gives an empty name, which matches none of them.
std::string LieName(int lie) {
  const CourseSceneData& c = CurrentCourseScene();
  std::string name = lie >= 0 && lie < 16 ? c.lieNames[static_cast<size_t>(lie)] : std::string();
  for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return name;
}
bool PineStraw(int lie) { return IsPineStrawLie(CurrentCourseScene(), lie); }

void Queue(const std::string& name, const char* folder, uint32_t flags) {
  if (!name.empty()) NewAnnouncerClip(name.c_str(), folder, flags);
}

// Empty when every variant is excluded: "stem0" names no clip, and an empty line is queued as nothing.
std::string Variant(const std::string& stem, int count) {
  std::string name;
  return AppendClipVariant(stem.c_str(), count, name) != 0 ? name : std::string();
}

// The z component is left out, so a difference there does not lengthen the distance.
float Distance2(const Vector3& a, const Vector3& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// A golfer's score to par over the tournament so far with this hole finished in its strokes plus `extra`.
int ProjectedScore(int slot, int extra) {
  // The caller must have a game, since the pointer is not checked. A golfer at -2 with 3 strokes
  // on a par 4 and an extra of 1 projects to -2 + 3 + 1 - 4 = -2.
  const TGame* g = SituationGame();
  return GolferScoreToPar(slot) + NetHoleStrokes(slot, g->state.round, g->state.hole) + extra - Par(g->state.hole);
}

// ---- the course's hole introductions -------------------------------------------------------------------------------

#define ALL18(v) {v, v, v, v, v, v, v, v, v, v, v, v, v, v, v, v, v, v}

// Strings come in pairs, a clip stem and a number, and a null pointer ends the list. Keep the
// pairs whole when adding to it.
const char* const kSedgefenExclusions[] = {"TEEH03", "4", "TEEH05", "1", "TEEH05", "4", "TEEH07", "1", "LAYH09", "1",
                                           "APPH18", "4", "APPH02", "4", "TEEH06", "2", nullptr};
const char* const kGullrockExclusions[] = {"TEEH10", "1", nullptr};

// Each array holds clip counts by hole, with hole 1 at index 0; a count of 0 means the hole has no
// clip of that kind.
const CourseClipRow CourseClipTable[] = {
    {"GULLROCK", ALL18(2), {0, 2, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 3},
     {2, 0, 2, 2, 0, 0, 0, 2, 2, 2, 0, 0, 2, 1, 2, 2, 0, 0}, kGullrockExclusions},
    {"DRYWASH", ALL18(2), {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 2, 0, 0},
     {2, 2, 2, 2, 2, 2, 2, 2, 1, 2, 0, 2, 2, 2, 2, 0, 2, 2}, nullptr},
    {"SEDGEFEN", ALL18(3), {0, 3, 0, 0, 0, 0, 0, 0, 3, 0, 3, 0, 0, 0, 0, 1, 0, 0},
     {3, 0, 3, 3, 3, 3, 3, 3, 0, 3, 0, 3, 3, 3, 3, 2, 3, 3}, kSedgefenExclusions},
};

}  // namespace

CommentaryState& Commentary() { return gState; }

// Compares the last part of the course path with the table's folders, ignoring case. A course
// without a row gives null, and then has neither hole introductions nor exclusions.
const CourseClipRow* FindCourseClipTable() {
  const char* path = Svc().game->CurrentCourseFolder();
  const char* slash = std::strrchr(path, '\\');
  const char* name = slash ? slash + 1 : path;
  const CourseClipRow* found = nullptr;
  for (const CourseClipRow& row : CourseClipTable)
    if (strcasecmp(row.folder, name) == 0) found = &row;
  return found;
}

bool GolferExclusionsApply() {
  const TPlayer* p = SituationGolfer();
  if (!p || !Svc().game->RoundInProgress()) return false;
  const RosterSlot* slot = GolferRosterSlot(static_cast<int>(p->model));
  // A golfer with no roster slot counts as unmarked, so the exclusions apply to him too.
  return !(slot && slot->mark);
}

bool LineRestrictionHolds() {
  const TGame* g = SituationGame();
  return g && Restricted(*g);
}

const char* const* CurrentCourseExclusions() {
  const CourseClipRow* row = FindCourseClipTable();
  // Null covers both a course without a row and a row without exclusions, such as DRYWASH.
  return row ? row->exclusions : nullptr;
}

// A hole has up to three introductions, for the tee, the lay-up and the approach. HoleIntroMask
// keeps a bit for each one used, and ResetHoleCommentary must clear it for the next hole. Returns
// 1 only when a clip was queued, so callers can fall back to another line.
int PlayHoleIntroClip() {
  TGame* g = SituationGame();
  const CourseClipRow* row = FindCourseClipTable();
  if (!g || !row || Held(*g)) return 0;
  // The distance comes in inches; 36 make a yard.
  const int d = static_cast<int>(GetBallToPinDistance()) / 36;
  const int hole = g->state.hole;
  if (hole < 0 || hole >= kHoles) return 0;
  const char* format = nullptr;
  int count = 0;
  uint32_t bit = 0;
  if (GetCurrentHoleStrokes() == 0 && !(gState.HoleIntroMask & 1)) {
    format = "teeh%02d", count = row->tee[hole], bit = 1;
  } else if (d > 250 && d < 380 && !(gState.HoleIntroMask & 2)) {
    format = "layh%02d", count = row->layUp[hole], bit = 2;
  } else if (d > 40 && d < 200 && !(gState.HoleIntroMask & 4)) {
    format = "apph%02d", count = row->approach[hole], bit = 4;
  }
  if (!format || count == 0) return 0;
  // Holes with few clips are introduced less often: one clip is dropped half the time, two clips a
  // third of the time. The draw comes before the bit is set, so a dropped introduction may still
  // be said on a later call.
  if (count == 1 && R15() % 2 == 0) return 0;
  if (count == 2 && R15() % 3 == 0) return 0;
  // Set before the variant is chosen, so an introduction whose variants are all excluded is not
  // tried again on this hole.
  gState.HoleIntroMask |= bit;
  // The hole index starts at 0: index 2 gives "teeh03", to which the variant is added.
  const std::string name = Variant(Printf(format, hole + 1), count);
  if (name.empty()) return 0;
  // The course's own clips: its folder below DATA\COURSES.
  const char* course = Svc().game->CurrentCourseFolder();
  const char* slash = std::strrchr(course, '\\');
  const std::string folder = std::string("data|courses|") + (slash ? slash + 1 : course) + "|sounds";
  NewAnnouncerClip(name.c_str(), folder.c_str(), 0);
  PlayAnnouncerClip();
  return 1;
}

// The buffer is cleared first, so a result of 0 always leaves it empty, and callers may test
// either. A line needs some wind, a human golfer, at least 100 yards to the pin and an even draw.
int BuildWindClipName(std::string& buffer) {
  buffer.clear();
  TGame* g = SituationGame();
  TPlayer* p = SituationGolfer();
  if (!g || !p) return 0;
  const int s = p->windCondition;
  const int d = static_cast<int>(GetBallToPinDistance()) / 36;
  if (s == 0 || !Human(*p) || R15() % 2 != 0 || d < 100) return 0;
  // Headings are 16-bit angles with 0x10000 as the full turn, and the cast makes the difference
  // wrap: 0x0400 less 0xF800 gives 0x0C00, which falls in the first band. Each band is an eighth
  // of a turn wide around 0, 0x8000, 0x4000 or 0xC000; angles between the bands get no line.
  const uint16_t a = static_cast<uint16_t>(g->windHeading - static_cast<uint16_t>(g->viewPlacement.heading));
  if (a > 0xF000 || a < 0x1000) buffer = s == 2 ? Variant("ptalwin", 4) : Variant("ptalbre", 4);
  else if (a > 0x7000 && a < 0x9000) buffer = s == 2 ? Variant("phedwin", 4) : Variant("phedbre", 3);
  else if (a > 0x3000 && a < 0x5000) buffer = s == 2 ? Variant("pcrswil", 3) : Variant("pcrsbrl", 4);
  else if (a > 0xB000 && a < 0xD000) buffer = s == 2 ? Variant("pcrswir", 3) : Variant("pcrsbrr", 4);
  return buffer.empty() ? 0 : 1;
}

int BuildSlopeClipName(std::string& buffer) {
  buffer.clear();
  // The cast drops the fraction, so a rise of 7.9 counts as 7 and gives no line.
  const int rise = static_cast<int>(GetLandingRise());
  if (rise >= 8) buffer = Variant("UPHILL", 5);
  else if (rise <= -8) buffer = Variant("DOWNHL", 5);
  return buffer.empty() ? 0 : 1;
}

int BuildWaterClipName(std::string& buffer) {
  buffer.clear();
  if (ShotPrediction.waterInPlay) buffer = Variant("pwtr", 5);
  return buffer.empty() ? 0 : 1;
}

// Needs both low settings bits and a roster slot of 4 or above with fact clips. The clip plays at
// once, outside the announcer's chain.
int PlayGolferFactClip(const char* golferName) {
  if ((Settings() & 0x03) != 0x03 || !golferName) return 0;
  const int slot = FindRosterProfessional(golferName);
  if (slot < 4) return 0;
  const RosterSlot* golfer = GolferRosterSlot(slot);
  if (!golfer || golfer->factClips <= 0) return 0;
  std::string name;
  for (int i = 0; i < 2 && golfer->body[i]; ++i)
    name += static_cast<char>(std::toupper(static_cast<unsigned char>(golfer->body[i])));
  name = Variant(name + "FACT", golfer->factClips);
  if (name.empty()) return 0;
  // The old clip must go first: the assignment below would otherwise lose its pointer while it
  // still exists.
  StopGolferFactClip();
  gFactClip = new (std::nothrow) TSoundADV(name.c_str(), kSoundUnloadWhenDone, kFolderPros);
  if (!gFactClip) return 0;
  gFactClip->Play();
  return 1;
}

// Clearing the pointer after the delete makes repeated calls harmless and keeps
// IsGolferFactClipPlaying off a deleted clip.
void StopGolferFactClip() {
  if (!gFactClip) return;
  gFactClip->Stop();
  delete gFactClip;
  gFactClip = nullptr;
}

bool IsGolferFactClipPlaying() { return gFactClip && gFactClip->IsPlaying(); }

// ---- before the shot -------------------------------------------------------------------------------------------------

void ResetHoleCommentary() { gState.HoleIntroMask = 0; }

// Run before each shot. It frees a finished announcer chain and records the pin distance and
// starting lie, which the after-shot choosers need once the ball has moved.
void ResetShotCommentary() {
  SoundModule& s = Sound();
  {
    std::lock_guard lock(s.lock);
    // The head clip decides for the whole chain; while it plays, the chain stays untouched.
    if (s.currentAnnouncerClip && !s.currentAnnouncerClip->IsPlaying()) {
      TSoundADV* clip = s.currentAnnouncerClip;
      s.currentAnnouncerClip = nullptr;
      s.announcerStarted = false;
      // The next pointer is read before its clip is deleted. The step limit ends the walk even if
      // the links never do.
      for (int steps = 0; clip && steps < 4096; ++steps) {
        TSoundADV* next = clip->chainNext;
        delete clip;
        clip = next;
      }
    }
  }
  gState.PinDistanceYards = static_cast<int32_t>(GetBallToPinDistance()) / 36;
  const TPlayer* p = SituationGolfer();
  // Stored as a surface code, lie 3 as 0x30, so readers shift it right by four. Without a golfer
  // it is 0.
  gState.ShotStartLie = static_cast<uint8_t>(p ? (p->ball.lie & 0x0F) << 4 : 0);
}

namespace {

// Collects up to two lines, main and second: first from the match or tournament situation, then
// from the previous hole or the hole number, and last from water or wind. A successful hole
// introduction replaces them all and returns at once.
int PlayTeeCommentary() {
  TGame* g = SituationGame();
  TPlayer* p = SituationGolfer();
  if (!g || !p || g->mode == kModeDrivingRange || !CommentaryBit() || Ending(*g)) return 0;
  if (GetCurrentHoleStrokes() > 0 || p->ball.lie != kLieTee) return 0;
  if (g->mode == kModePractice) return PlayHoleIntroClip();
  const int slot = SituationSlot(), hole = g->state.hole;
  std::string main, second;
  const char* folder = kFolderPreShot;
  // When set, main and second are both spoken; otherwise one of the two is drawn.
  bool pair = false;
  if (MatchMode(g->mode)) {
    const int standing = MatchStanding(slot);
    const int last = g->state.firstHole + g->state.holeCount - 1;
    // Dormie: the side that is up by as many holes as are left.
    if (standing > 0 && standing == HolesLeftInRound()) {
      // Holes 15 and later have their own line, as do holes 6 and later when play ends on hole 9:
      // index 14 gives "DORMH15".
      if (hole >= 14 || (last == 8 && hole >= 5)) main = Printf("DORMH%02d", hole + 1);
      else main = "DORMIE1";
    } else if (hole >= 16 && standing == hole - last) {
      main = Variant(Printf("MAT%dH%02d", -standing, hole + 1), 2);
    } else if (hole == 17 && standing == -1) {
      main = Variant("MAT1H18", 3);
    } else if (R15() % 5 == 0) {
      main = Variant("IDLEMAT", 6);
    }
  } else if (IsTournamentMode(g->mode)) {
    if (g->state.round == 0 && hole == g->state.firstHole && (!Human(*p) || (p->flags & kGolferNoFile))) {
      // Making second equal to main keeps the water and wind lines out below, and the introduction
      // is queued once.
      main = second = SoundCode(*p) + "INTR";
      folder = kFolderPros;
    } else if (Human(*p)) {
      // The standing is spoken of once the field has played a hole.
      if (g->mode == kModeTournament && !(g->state.round == 0 && hole == g->state.firstHole)) {
        int place = 0, flag = 0;
        GetTournamentStanding(slot, &place, nullptr, nullptr, nullptr, &flag);
        // The counter runs over tees with place 1 and flag 0, and the line comes at counts 0, 5,
        // 10 and so on. Losing first place resets it, so regaining the lead is mentioned at once.
        if (place != 1) gState.LeadCommentCounter = 0;
        if (place == 1 && flag == 0) {
          if (gState.LeadCommentCounter % 5 == 0) main = Variant("PTELEAD", 2);
          ++gState.LeadCommentCounter;
        }
      }
      if (main.empty()) {
        if (R15() % 2 != 0 && PlayHoleIntroClip()) return 1;
        if (g->state.round > 0 && R15() % 3 != 0) {
          // The hole in one is judged by actual strokes, the other results by net strokes against
          // par. Zero strokes means there is no earlier score to speak of.
          const int before = NetHoleStrokes(slot, g->state.round - 1, hole);
          const int strokes = HoleStrokes(slot, g->state.round - 1, hole);
          const char* stem = nullptr;
          if (strokes == 1) stem = "ptebhon";
          else if (strokes > 0)
            switch (before - Par(hole)) {
              case -2: stem = "ptebeag"; break;
              case -1: stem = "ptebbir"; break;
              case 0: stem = "ptebpar"; break;
              case 1: stem = "ptebbog"; break;
              default: break;
            }
          if (stem) {
            main = Variant(stem, 2);
            pair = true;
            // Left empty so that a water or wind line can join this one; pair then has both
            // spoken.
            second.clear();
          }
        }
        if (main.empty() && PlayHoleIntroClip()) return 1;
      }
    }
  }
  if (main.empty()) {
    if (R15() % 2 != 0 && PlayHoleIntroClip()) return 1;
    // The first hole is excluded because the lines below read the score of hole - 1.
    if (hole != g->state.firstHole && Human(*p) && R15() % 3 != 0) {
      if (g->mode == kModeTournament) {
        uint32_t putts = 0;
        p->GetHoleScore(g->state.round, hole - 1, nullptr, &putts);
        const int strokes = HoleStrokes(slot, g->state.round, hole - 1);
        // Three putts take precedence over the result of the hole, whatever it was.
        if (putts == 3) {
          main = Variant("pte3putt", 3);
        } else if (R15() % 2 != 0 && strokes > 1) {
          switch (NetHoleStrokes(slot, g->state.round, hole - 1) - Par(hole - 1)) {
            case -2: main = Variant("pteeagl", 3); break;
            case -1: main = Variant("ptebird", 3); break;
            case 0:
              if (R15() % 2 != 0) main = Variant("ptepar", 1);
              break;
            case 1: main = Variant("ptebogy", 3); break;
            default: break;
          }
        }
      }
    }
    // Any hole of the round, the first too, may be named.
    if (main.empty() && Human(*p) && R15() % 2 != 0 && g->mode != kModeShootout)
      main = Variant(Printf("ptee%02d", hole + 1), 3);
  }
  if (second.empty() && Human(*p) && R15() % 3 != 0) {
    std::string extra;
    if (!BuildWaterClipName(extra)) BuildWindClipName(extra);
    // The extra line becomes the main one if nothing else was chosen, otherwise the second.
    if (!extra.empty()) (main.empty() ? main : second) = extra;
  }
  if (main.empty()) return 0;
  if (!second.empty() && second != main) {
    if (pair) {
      Queue(main, folder, 0);
      Queue(second, folder, 0);
    } else {
      Queue(R15() % 2 ? second : main, folder, 0);
    }
  } else {
    Queue(main, folder, 0);
  }
  PlayAnnouncerClip();
  return 1;
}

// Says a line whenever commentary is allowed and a variant remains. The side letter is added only
// if ball and pin nearly agree in Z.
int PlayFringeCommentary() {
  TGame* g = SituationGame();
  if (!g || g->mode == kModePractice || g->mode == kModeDrivingRange || !CommentaryBit() || Ending(*g)) return 0;
  std::string stem = "pfring";
  const float pinX = GetPinPositionX() * 3, pinZ = GetPinPositionZ() * 3;
  const float ballX = GetBallPositionX() * 3, ballZ = GetBallPositionZ() * 3;
  if (std::fabs(ballZ - pinZ) <= 10.0f) {
    // Coordinates are tripled above: ball X 12 and pin X 10 become 36 and 30, more than 5 apart,
    // so the stem is "pfringL".
    if (ballX > pinX + 5.0f) stem += "L";
    else if (ballX < pinX - 5.0f) stem += "R";
  }
  Queue(Variant(stem, 5), kFolderPreShot, 0);
  PlayAnnouncerClip();
  return 1;
}

// Works through stages for pin position, fairway, rough, heavy rough and special lies. A stage
// that yields no clip leaves decided false, so the later ones still get their chance.
int PlayPreShotLieCommentary() {
  TGame* g = SituationGame();
  TPlayer* p = SituationGolfer();
  if (!g || !p || g->mode == kModePractice || g->mode == kModeDrivingRange || !CommentaryBit() || Ending(*g))
    return 0;
  if (R15() % 2 != 0 && PlayHoleIntroClip()) return 1;
  const int yards = static_cast<int>(GetBallToPinDistance()) / 36;
  const int lie = p->ball.lie, detail = p->ball.lieDetail, strokes = GetCurrentHoleStrokes();
  std::string clip, spare;
  bool decided = false;
  // The place of the pin on the green, for an approach.
  if (yards >= 50 && yards <= 150 && R15() % 3 == 0) {
    float dx = 0.0f, dz = 0.0f;
    GetPinOffsetFromGreenCentre(&dx, &dz);
    // Near in both directions is the middle, near in X alone is front or back, and near in neither
    // is a corner: dx -6 and dz 5 give "PAPBACL". Near in Z alone has no line, so the next stage
    // runs.
    const bool nearX = std::fabs(dx) < 4.0f, nearZ = std::fabs(dz) < 4.0f;
    if (nearX && nearZ) clip = Variant("PAPMID", 5);
    else if (nearX) clip = Variant(dz <= 0 ? "PAPFRON" : "PAPBACK", 5);
    else if (!nearZ) clip = Variant(std::string(dz <= 0 ? "PAPFRO" : "PAPBAC") + (dx < 0 ? "L" : "R"), 5);
    decided = !clip.empty();
  }
  if (!decided && lie == kLieFairway && yards > 60) {
    // Counts the coming shot: two strokes played give "pfwsho3". The stems for shots 2 to 6 are
    // drawn from three variants, those for 7 to 9 from two.
    if (strokes > 0 && strokes < 9 && R15() % 3 != 0)
      clip = Variant(Printf("pfwsho%d", strokes + 1), strokes <= 5 ? 3 : 2);
    if (clip.empty()) BuildSlopeClipName(clip);
    if (clip.empty()) {
      const int side = GetFairwaySide();
      // These three names are complete as they stand and take no variant number. An unknown side
      // leaves the clip empty.
      clip = side == 2 ? "pfwmid" : side == 1 ? "pfwright" : side == 0 ? "pfwleft" : "";
    }
    decided = !clip.empty();
  }
  if (!decided && lie == kLieRough && yards >= 25) {
    if (detail == 2 || detail == 1) {
      if (R15() % 3 == 0) BuildSlopeClipName(clip);
      else clip = Variant(detail == 2 ? "prof" : "pros", 8);
    } else if (Human(*p) && ShotPrediction.result > 9 && strokes > 0 && strokes < 5 && R15() % 4 != 0) {
      if (R15() % 2 != 0) BuildSlopeClipName(clip);
      if (clip.empty()) clip = Variant(Printf("pro%d", strokes + 1), 2);
    } else {
      // h is half the terrain width, rounded up: a width of 81 gives 41. The side lines apply to a
      // ball beyond that distance from X = 0.
      const int w = static_cast<int>(CurrentTerrain().width), h = w - w / 2;
      const int x = static_cast<int>(GetBallPositionX());
      if (x < -h) clip = Variant("prorigh", 3);
      else if (x > h) clip = Variant("proleft", 3);
      else if (ShotPrediction.result > 9) {
        if (!BuildSlopeClipName(clip)) clip = Variant("prolie", 3);
      } else {
        BuildSlopeClipName(clip);
      }
    }
    decided = !clip.empty();
  }
  if (!decided && lie == kLieHeavyRough && yards >= 25) {
    // The slope line may come back empty on gentle ground; the last stage then looks for a water
    // line.
    if (R15() % 3 == 0) BuildSlopeClipName(clip);
    else clip = Variant("pdro", 8);
    decided = !clip.empty();
  }
  if (!decided) {
    const std::string name = LieName(lie);
    // Sand after a computer's shot, or outside one to four strokes, fails this test and goes on
    // through the tests below, as far as the water line.
    if (IsSandLie(lie) && !PineStraw(lie) && strokes > 0 && strokes < 5 && Human(*p)) {
      if (detail == 0) clip = Variant(Printf("pbshot%d", strokes + 1), 3);
      else if (detail == 1) clip = Variant("pbb", 6);
      else if (detail == 4) clip = Variant("pbti", 6);
    } else if (PineStraw(lie)) {
      clip = Variant("pps", 5);
    } else if (name == "RIPARIAN") {
      clip = Variant("prip", 4);
    } else if (name == "DUNE SCRUB") {
      clip = Variant("penv", 3);
    } else if (lie == kLieCartPath) {
      clip = Variant("pcart", 2);
    } else {
      BuildWaterClipName(clip);
    }
  }
  if ((clip.empty() || spare.empty()) && R15() % 2 != 0) BuildWindClipName(clip.empty() ? clip : spare);
  if (clip.empty()) return 0;
  Queue(clip, kFolderPreShot, 0);
  PlayAnnouncerClip();
  return 1;
}

// The putting comments: the match, the skins, the shootout, the tournament, the par or birdie putt, the read.
std::string ChoosePuttComment() {
  TGame* g = SituationGame();
  TPlayer* p = SituationGolfer();
  const int d = static_cast<int>(GetBallToPinDistance());
  const int slot = SituationSlot(), hole = g->state.hole, round = g->state.round;
  const int left = HolesLeftInRound();
  if (MatchMode(g->mode)) {
    const int outcome = PredictHoleOutcome();
    // after is the number of holes left once this one is done.
    const int standing = MatchStanding(slot), after = left - 1;
    if (outcome == 0) {
      // Two down with three holes left: after is 2, so a halved hole leaves the golfer down by all
      // that remain.
      if (-standing == after) return Variant("PMLOSE", 3);
      // Distances are in inches: 12 to 60 is one to five feet, 120 to 240 is ten to twenty, and
      // 360 is thirty. Between these bands the general line is used.
      if (d >= 12 && d <= 60) return Variant("PMHF05", 3);
      if (d >= 120 && d <= 240) return Variant("PMHF20", 3);
      if (d >= 360) return Variant("PMHF30", 3);
      return Variant("PMHALF", 3);
    }
    if (outcome == 1) {
      // One up with two holes left: after is 1, and winning makes it two up, which ends the match.
      if (standing + 1 > after) return d >= 36 && d <= 60 ? Variant("PMWM05", 3) : Variant("PMWINM", 5);
      if (standing == -1) {
        if (d >= 12 && d <= 60) return Variant("PMTM05", 2);
        if (d >= 360) return Variant("PMTM30", 3);
        return Variant("PMTIEM", 3);
      }
      if (d >= 12 && d <= 60) return Variant("PMWH05", 3);
      if (d >= 120 && d <= 240) return Variant("PMWH20", 3);
      if (d >= 360) return Variant("PMWH30", 3);
      return Variant("PMWINH", 3);
    }
  } else if (IsTournamentMode(g->mode) && !(round == 0 && hole == g->state.firstHole)) {
    int projected[TPlayerList::kSlots] = {};
    bool othersDone = true;
    for (int s = 0; s < TPlayerList::kSlots; ++s) {
      if (!GolferStillPlaying(s)) continue;
      // Golfers still to hole out are counted as holing their next stroke.
      projected[s] = ProjectedScore(s, GolferHoledOut(s) ? 0 : 1);
      if (s != slot && !GolferHoledOut(s)) othersDone = false;
    }
    // The putt is set against the standing only when the rest of the group has finished the hole,
    // because their scores could still change it.
    if (othersDone && g->mode == kModeTournament) {
      int best = 0;
      GetFieldStanding(&best, nullptr, nullptr, nullptr, round, projected[slot]);
      for (int s = 0; s < TPlayerList::kSlots; ++s)
        if (s != slot && GolferStillPlaying(s)) best = std::min(best, projected[s]);
      const auto* t = static_cast<const TTournamentGame*>(g);
      // In the standings the computer field's entrants come before the group's, so slot 1 is
      // entrant kFieldComputers + 1.
      const bool leaderIsMe = !t->standings.empty() && t->standings[0].entrant == slot + TTournamentGame::kFieldComputers;
      if (!leaderIsMe) {
        // Lower is better: a projected -5 against a best of -4 takes the lead, and -4 ties it.
        if (projected[slot] < best) return Variant("PTSPTOP", 5);
        if (projected[slot] == best) return Variant("PTSPTIE", 5);
      }
    }
  } else if (g->mode == kModeSkins) {
    int index = -1;
    FindBestNetStrokesOnHole(round, hole, &index, nullptr);
    if (index == slot) {
      const int stake = static_cast<const TSkinsGame*>(g)->skinsAtStake;
      if (stake > 1) return R15() % 4 != 0 ? std::string("PSSPMAN") : Variant("PSSPWIN", 3);
      if (stake == 1) return R15() % 2 != 0 ? Variant("PSSPONE", 3) : Variant("PSSPWIN", 3);
      return Variant("PSSPWIN", 3);
    }
  } else if (g->mode == kModeShootout) {
    const int n = TPlayerList::kSlots;
    int finished = 0;
    CountFinishedPlayers(n, &finished, nullptr);
    if (finished >= 1) {
      // Starts at n, which is no golfer's slot, so an index left unset cannot match.
      int index = n;
      bool shared = false;
      FindHighestHoleScore(n, round, hole, &index, &shared);
      if (index == slot && shared) return Variant("PSOSIN", 3);
    }
  }
  // Par, birdie and eagle putts in the tournament.
  if (g->mode == kModeTournament && d > 24 && d < 250) {
    // This is the result if the putt drops. Net 2 strokes on a par 4 give 2 + 1 - 4 = -1.
    const int toPar = GetCurrentHoleNetStrokes() + 1 - Par(hole);
    // An eagle putt is always considered, a par or birdie putt two times in three, and anything
    // worse not at all.
    const bool comment = toPar == -2 || (toPar >= -1 && toPar <= 0 && R15() % 3 != 0);
    if (comment) {
      // The round's score if the putt drops. From level par a birdie putt gives -1 and "BIRDIEP";
      // totals without a stem of their own fall through to the read.
      const int total = GetRoundScoreToPar() + toPar;
      uint32_t putts = 0;
      p->GetHoleScore(round, hole, nullptr, &putts);
      if (toPar == 0) return Variant(putts == 0 ? "PARRA" : "PARGE", 3);
      if (toPar == -1) {
        if (total == -2) return Variant("BIRDIER", 2);
        if (total == -1) return Variant("BIRDIEP", 3);
        if (total == 0) return Variant("BIRDIEG", 3);
      }
      if (toPar == -2) {
        if (total == -2 || total == -1) return Variant("EAGLEPU", 3);
        if (total == 0) return Variant("EAGLEGE", 3);
      }
    }
  }
  // The read of the green.
  if (d > 48 && Human(*p)) {
    const int rise = static_cast<int>(GetPinRise());
    float brk = PredictPuttBreak();
    // Brings an angle from 0 to a full turn into the range of plus or minus half a turn, so that
    // its sign tells the side: 6.2 becomes about -0.08.
    if (brk > 3.14159265f) brk -= 6.2831853f;
    // Slope and break share a line when the break passes two degrees and the rise is more than a
    // thirtieth of the distance, for instance above 10 at 300 inches.
    if (std::fabs(brk) > 2 * kDegree && std::abs(rise) > d / 30) return Variant(rise > 0 ? "PGPBRU" : "PGPBRD", 3);
    std::string clip;
    if (std::fabs(brk) < 0.5f * kDegree) {
      // The counter goes 1, 0, 1, 0 over straight putts, so the line is open to every second one,
      // and only under 20 feet.
      if (++gState.StraightPuttCounter == 1 && d / 12 < 20) clip = Variant("PGPCUP", 2);
      gState.StraightPuttCounter %= 2;
      if (!clip.empty()) return clip;
    }
    if (R15() % 2 != 0) {
      if (brk > 2 * kDegree) return Variant("PGPBRL", 3);
      if (brk < -2 * kDegree) return Variant("PGPBRR", 3);
    }
  }
  return {};
}

}  // namespace

// The only way into the tee, fringe, putt and lie choosers. They do not test the announcer's hold
// themselves, so the check here must stay.
int PlayPreShotCommentary() {
  TGame* g = SituationGame();
  TPlayer* p = SituationGolfer();
  if (!g || !p || g->mode == kModeDrivingRange || !CommentaryBit() || Ending(*g) || Held(*g)) return 0;
  if (g->mode == kModePractice) return PlayHoleIntroClip();
  switch (p->ball.lie) {
    case kLieTee: return PlayTeeCommentary();
    case kLieFringe: return PlayFringeCommentary();
    case kLieGreen: {
      const std::string clip = ChoosePuttComment();
      if (clip.empty()) return 0;
      NewAnnouncerClip(clip.c_str(), kFolderPuttComments, 0);
      PlayAnnouncerClip();
      return 1;
    }
    default: return PlayPreShotLieCommentary();
  }
}

int PlayPreShotCommentaryNow() {
  if (CommentaryBit()) PlayPreShotCommentary();
  return 0;
}

// The reset comes first: it drops a finished chain, without which the test for a current clip at
// the end would keep this shot silent.
void RunPreShotCommentary() {
  TGame* g = SituationGame();
  TPlayer* p = SituationGolfer();
  if (!g || !p) return;
  ResetShotCommentary();
  const bool firstTee = (g->mode == kModeSkins || IsTournamentMode(g->mode)) && g->state.round == 0 &&
                        g->state.hole == g->state.firstHole && SituationSlot() == 0 && p->ball.lie == kLieTee &&
                        GetCurrentHoleStrokes() == 0 && g->firstTeeHold == 0;
  // The round's opening is said once: a mulligan or a rehit of the first tee shot does not bring it back.
  if (firstTee) {
    PlayPreShotCommentary();
    // Set even if no line was found, so the opening gets one chance.
    g->firstTeeHold = 1;
  }
  // The gate holds 2 or 3 while no pre-shot line is to start.
  const uint32_t gate = g->CommentaryGate();
  // A clip that survived the reset because it is still playing blocks a new line.
  if (!Sound().currentAnnouncerClip && gate != 2 && gate != 3) PlayPreShotCommentaryNow();
}

// ---- during and after the flight --------------------------------------------------------------------------------------

int PlayShotQualityCommentary(int lieFrom, float distance, int club) {
  // Cleared before any early return, so a silent shot does not keep the previous shot's name.
  gState.lastInFlightClip.clear();
  TGame* g = SituationGame();
  TPlayer* p = SituationGolfer();
  if (!g || !p || g->mode == kModeDrivingRange || g->mode == kModePractice || !CommentaryBit() || club == kPutter ||
      Held(*g))
    return 0;
  const int strokes = GetCurrentHoleStrokes(), par = Par(g->state.hole);
  const BallState& b = p->ball;
  const float ds = Distance2(b.startPosition, g->pinPosition), de = Distance2(b.position, g->pinPosition);
  const int a = LieOf(b.landingSurface), c = LieOf(b.restSurface);
  auto fairish = [](int lie) { return lie == kLieGreen || lie == kLieFringe || lie == kLieFairway; };
  auto rough = [](int lie) { return lie == kLieRough || lie == kLieHeavyRough; };
  std::string name;
  // Half the mishits are called as such; the other half are judged by where the ball went.
  if (Svc().round->SwingMishit() && R15() % 2 != 0) name = Variant("FLUB", 6);
  else if (IsWaterLie(a) && IsWaterLie(c)) name = Variant("FWATR", 4);
  else if (IsOutLie(a) && IsOutLie(c) && a != kLieSpecial && !IsExceptedFromOut(a)) name = Variant("FOB", 4);
  else if (IsSandLie(a) && IsSandLie(c) && !PineStraw(a)) name = Variant("FSAND", 4);
  else if (rough(a) && rough(c) && !b.Flag(kBallFlagTouchedGreen) && ds > 350) name = Variant("FINRGH", 4);
  else if (rough(lieFrom) && distance > 80 && fairish(a) && fairish(c)) name = Variant("FOUTRGH", 4);
  else if (!fairish(a) && !fairish(c) && !Restricted(*g)) name = Variant("FBAD", 6);
  else if (lieFrom == kLieTee && strokes == 0 && par != 3 && a == kLieFairway && c == kLieFairway && de < 180.0f * (par - 3))
    name = distance > 300 ? Variant("FTEEBIG", 7) : Variant("FTEE", 8);
  else if (lieFrom == kLieFairway || lieFrom == kLieGreen || lieFrom == kLieFringe) {
    if (club >= 1 && club < kPutter && R15() % 2 != 0 && strokes >= 1 && strokes <= 4) {
      // Tested before the iron range, because 6, 9 and 11 also lie between 4 and 15.
      const bool wood = club == 2 || club == 3 || club == 6 || club == 9 || club == 11;
      // The number is that of the shot being played: one earlier stroke gives "FWOOD2". The name
      // is complete and takes no variant.
      name = Printf(wood ? "FWOOD%d" : club >= 4 && club <= 15 ? "FIRON%d" : "FWEDGE%d", strokes + 1);
    } else if (strokes >= 1 && strokes <= 4) {
      name = Variant(Printf("FSHOT%d", strokes + 1), 2);
    }
  }
  if (name.empty()) return 0;
  gState.lastInFlightClip = name;
  NewAnnouncerClip(name.c_str(), kFolderInFlight, kSoundWaitForCue);
  return 1;
}

// Speaks of a ball that ended in sand, out of bounds or in water. The earlier lie comes from
// ShotStartLie, which ResetShotCommentary recorded.
int PlayLieCommentary() {
  TGame* g = SituationGame();
  TPlayer* p = SituationGolfer();
  if (!g || !p || !CommentaryBit() || Held(*g) || g->mode == kModePractice || g->mode == kModeDrivingRange) return 0;
  const BallState& b = p->ball;
  const int d = static_cast<int>(std::lround(Distance2(b.startPosition, b.position)));
  const int lie = b.lie, before = gState.ShotStartLie >> 4;
  std::string name;
  if (IsSandLie(lie) && !PineStraw(lie)) {
    if (IsSandLie(before)) {
      // From sand to sand, a ball that moved less than 40 gets no line.
      if (d >= 40) name = Variant("SAND2SA", 4);
    } else if (R15() % 3 != 0) {
      name = Variant("SAND", 5);
    } else {
      // Some sand lines belong to a hole: index 6 gives "SAND07".
      name = Printf("SAND%02d", g->state.hole + 1);
    }
  } else if (IsOutLie(lie) || b.Flag(kBallFlagOutOfBounds)) {
    name = Variant("OUT", 5);
  } else if (IsWaterLie(lie) || b.Flag(kBallFlagWater)) {
    name = Variant("WATER", 5);
  }
  if (name.empty()) return 0;
  NewAnnouncerClip(name.c_str(), kFolderTeeAndHazard, kSoundHeldInChain);
  return 1;
}

int PlayTeeShotCommentary() {
  TGame* g = SituationGame();
  TPlayer* p = SituationGolfer();
  if (!g || !p || g->mode == kModeDrivingRange) return 0;
  const BallState& b = p->ball;
  // The stroke just played is not yet in the count, hence the + 1.
  const int s = GetCurrentHoleStrokes() + 1, par = Par(g->state.hole);
  const float h = Distance2(b.startPosition, g->pinPosition), r = Distance2(b.position, g->pinPosition);
  const int d = static_cast<int>(std::lround(Distance2(b.startPosition, b.position)));
  const int lie = b.lie;
  const bool holed = b.Flag(kBallFlagHoled) != 0;
  gState.lastTeeShotGolfer = SituationSlot();
  // Stands before the settings, hold and practice checks, so a hole in one on a par 3 is announced
  // regardless of them.
  if (par == 3 && holed && s == 1) {
    NewAnnouncerClip(Variant("AT3ONE", 5).c_str(), kFolderTeeAndHazard, 0);
    return 1;
  }
  if (!CommentaryBit() || Held(*g) || g->mode == kModePractice) return 0;
  // Trouble comes first; the lines below praise or place the shot.
  if (PlayLieCommentary()) return 1;
  std::string name;
  if (!Human(*p)) {
    if (par > 3 && lie == kLieFairway && r < 180.0f * (par - 3)) {
      name = d < 290 ? Variant(SoundCode(*p) + "FAIR", 5) : Variant(SoundCode(*p) + "FAR", 4);
      NewAnnouncerClip(name.c_str(), kFolderPros, kSoundHeldInChain);
    }
    return 0;
  }
  if (s != 1) return 0;
  if (par == 3) {
    if ((lie == kLieGreen || lie == kLieFringe) && d > 10) name = Variant("AT3GOT", 8);
    else if (lie != kLieFringe && !IsOutLie(lie) && d < h && r < 50) name = Variant("AT3LOW", 4);
  } else if (lie == kLieFairway && r < 180.0f * (par - 3)) {
    if (d >= 290) name = Variant("AT4P280", 9);
    else if (R15() % 3 == 0) name = Variant("AT4FAIR", 5);
    else if (par == 4) name = Restricted(*g) ? std::string() : Variant("AT4FAI4", 6);
    else name = Variant("AT4FAI5", 5);
  }
  if (name.empty()) return 0;
  NewAnnouncerClip(name.c_str(), kFolderTeeAndHazard, kSoundHeldInChain);
  return 1;
}

int QueueShootoutWinClip() {
  TGame* g = SituationGame();
  TPlayer* p = SituationGolfer();
  // Both bit 0x01 and bit 0x04 of the settings must be on.
  if (!g || !p || !Human(*p) || Ending(*g) || (Settings() & 0x05) != 0x05) return 0;
  NewAnnouncerClip(Variant("PWTWIN", 5).c_str(), kFolderPostPutt, 0);
  return 1;
}

// Works out where the golfer stands once the current putt is counted, and compares that with the
// lead at the last call. Returns 0 when there is no line, so PlayAfterPuttCommentary goes on to
// its own.
int QueueTournamentStandingClip() {
  TGame* g = SituationGame();
  if (!g || g->mode != kModeTournament || Held(*g)) return 0;
  const auto* t = static_cast<const TTournamentGame*>(g);
  const int round = g->state.round, hole = g->state.hole, slot = SituationSlot();
  // state.lead is used here as the number of rounds, at least one.
  const int rounds = std::max<int>(1, t->state.lead), lastRound = rounds - 1;
  if ((round == lastRound && hole == g->state.firstHole + g->state.holeCount - 1) ||
      (round == 0 && hole == g->state.firstHole))
    return 0;
  int projected[TPlayerList::kSlots] = {};
  for (int s = 0; s < TPlayerList::kSlots; ++s) {
    if (!GolferStillPlaying(s)) continue;
    // While another golfer in the group has yet to hole out, the standing is open and nothing is
    // said.
    if (s != slot && !GolferHoledOut(s)) return 0;
    // The golfer's own last stroke is not yet counted.
    projected[s] = ProjectedScore(s, s == slot ? 1 : 0);
  }
  const int own = projected[slot];
  int best = 0, second = 0, place = 0, sharing = 0;
  GetFieldStanding(&best, &second, &place, &sharing, round, own);
  for (int s = 0; s < TPlayerList::kSlots; ++s) {
    if (s == slot || !GolferStillPlaying(s)) continue;
    // Folds the group into the field's figures. With best -4 and second -3, a golfer at -5 makes
    // them -5 and -4, and nobody shares the new best.
    if (projected[s] < best) {
      second = best;
      best = projected[s];
      sharing = 0;
    } else if (projected[s] == best) {
      ++sharing;
    } else if (projected[s] < second) {
      second = projected[s];
    }
  }
  const int toPar = NetHoleStrokes(slot, round, hole) + 1 - Par(hole);
  std::string name;
  // The margin of a sole lead at the last call, or 0 after a tie or a deficit. It tells a new lead
  // from a kept or changed one.
  int& memory = gState.StandingLeadMemory;
  if (own <= best) {
    if (own == best && sharing > 0) {
      name = Variant("ATSTIE", 3);
      memory = 0;
    } else {
      // Below the best, the margin is to that best: -6 against -4 is 2. Level with it and
      // unshared, the margin is to the second.
      const int margin = (own < best ? best : second) - own;
      // Margins above 7 take the line without a number; below that it is drawn a quarter of the
      // time.
      if (R15() % 4 == 0 || margin > 7) {
        if (memory >= 1 && margin >= 1) name = Variant("ATSTOP", 1);
      } else if (margin == memory) {
        name = Printf("AT1KEEP%d", margin);
      } else if (memory == 0 && margin >= 1) {
        name = Variant("ATSNEW", 4);
      } else if (memory > 0 && margin > 1) {
        name = Printf("AT1LEAD%d", margin);
      }
      // Updated even if no line was found, so the next comparison is with this hole.
      memory = margin;
    }
  } else {
    memory = 0;
    const int behind = own - best;
    // Counts the current hole too: in the last of four 18-hole rounds, at hole index 14, this
    // gives 18 - 14 = 4.
    const int holesLeft = kHoles * (rounds - round) - hole;
    if (behind >= 1 && behind <= 3 && R15() % 3 != 0 && toPar < 0) {
      name = Printf(sharing == 0 ? "AT1SHT%d" : "AT1SHTS%d", behind);
    } else if (toPar > 0) {
      const bool early = round == 0 && hole < 2;
      if (!early && R15() % 2 != 0) name = Variant("ATSBOGY", 5);
      else if ((place > 10 || holesLeft / 4 < place) && holesLeft > place) name = Variant("ATSBACK", 5);
      else if (!early) name = Variant("ATSBOGY", 5);
    }
  }
  if (name.empty()) return 0;
  NewAnnouncerClip(name.c_str(), kFolderTournament, kSoundHeldInChain);
  return 1;
}

namespace {

// A minus sign in a match-standing name is spoken from a file whose name has "_" in its place.
std::string MatchName(std::string name) {
  // One down gives "AMAAA-11", which becomes "AMAAA_11". The stems used with it put a minus sign
  // at index 5.
  if (name.size() > 5 && name[5] == '-') name[5] = '_';
  return name;
}

}  // namespace

// For a ball just holed. Scores and standings do not yet include the stroke, so the result of the
// hole is added here before a line is chosen.
int PlayAfterPuttCommentary() {
  TGame* g = SituationGame();
  TPlayer* p = SituationGolfer();
  if (!g || !p || g->mode == kModeDrivingRange || g->mode == kModePractice || Held(*g) || !CommentaryBit() ||
      Ending(*g))
    return 0;
  if (g->mode == kModeShootout) return g->WouldHoleOutWinHole() ? QueueShootoutWinClip() : 0;
  const int s = GetCurrentHoleStrokes() + 1;
  if (s <= 1) return 0;
  const int slot = SituationSlot(), round = g->state.round, hole = g->state.hole;
  const int last = g->state.firstHole + g->state.holeCount - 1;
  std::string one, two;
  if (MatchMode(g->mode)) {
    int winner = 4;
    bool tie = false;
    const bool decided = GetHoleWinnerIfHoled(&winner, &tie) != 0;
    const auto* match = static_cast<const TMatchPlayGame*>(g);
    // In team matches a hole won by the partner counts as won.
    const bool won = decided && !tie && winner < TPlayerList::kSlots &&
                     (winner == slot || match->PartnerOf(winner) == slot);
    int standing = MatchStanding(slot) + (won ? 1 : 0);
    const int left = HolesLeftInRound() - (decided ? 1 : 0);
    if (decided && standing == 0) {
      if (hole == last) one = Variant("AMAAA00", 2);
      else if ((last == 8 || g->state.firstHole == 9) && hole != g->state.firstHole) one = Printf("AMR%dA001", left);
      else if (g->state.holeCount == kHoles && hole >= 11) one = Printf("AM%0dA001", hole + 1);
    }
    if (decided && Human(*p) && one.empty()) {
      // The most holes left for which the form with that number is used; it varies with the
      // standing.
      const int limit = standing == 4 ? 8 : standing == -1 ? 6 : 7;
      if (won && std::abs(standing) <= 4) one = MatchName(Printf("AMAAY%02d1", standing));
      else if (std::abs(standing) + 1 <= left && left <= limit && standing >= -3 && standing <= 4)
        one = MatchName(Printf("AMR%dA%02d1", left, standing));
      else if (std::abs(standing) <= 4)
        one = standing == 0 ? Variant("AMAAA00", 2) : MatchName(Printf("AMAAA%02d1", standing));
    }
  } else if (g->mode == kModeSkins) {
    int index = -1, finished = 0;
    FindBestNetStrokesOnHole(round, hole, &index, nullptr);
    CountFinishedPlayers(TPlayerList::kSlots, &finished, nullptr);
    const int stake = static_cast<const TSkinsGame*>(g)->skinsAtStake;
    if (index == slot && Human(*p)) {
      if (p->currentClub == kPutter) one = Variant(stake == 1 ? "SSPWIN" : "SSPWINS", 3);
      else one = Variant(stake <= 1 ? "SSCWIN" : "SSCWINS", 2);
    } else if (index == -1 && finished >= g->players->CountActivePlayers()) {
      one = Variant("SSPTIE", 4);
    }
    if (!one.empty() && g->state.holeCount == kHoles) {
      // In a full round a second line follows a won or tied hole 6 or 12.
      if (hole == 5) two = "SSPSTAK1";
      else if (hole == kHoles - kHoles / 3 - 1) two = "SSPSTAK2";
    }
  } else {
    if (QueueTournamentStandingClip()) return 1;
    const int toPar = GetCurrentHoleNetStrokes() + 1 - Par(hole);
    const int total = GetRoundScoreToPar() + toPar;
    int streakToPar = 0, run = 0;
    CountSameResultStreak(&streakToPar, &run);
    const bool more = hole != last;
    const bool strokeModes = g->mode == kModeStroke || IsTournamentMode(g->mode) || g->mode == kModeShootout;
    const bool firstOfAll = round == 0 && hole == g->state.firstHole;
    auto ending = [&](std::string stem) {
      if (total > 0) return std::string();
      // Compares the round before and after this hole. A birdie from level par gives total -1,
      // equal to toPar, hence "PU"; from -1 it gives -2, hence "RA"; from +1 it gives 0, hence
      // "GE". A round over par gets no line.
      return Variant(stem + (total < toPar ? "RA" : total < 0 ? "PU" : "GE"), 3);
    };
    // Uses the distance recorded before the shot, turned into feet, so 7 yards is the shortest
    // that passes.
    if (3 * gState.PinDistanceYards >= 20) {
      if (toPar == -2 && total <= 0 && more) one = ending("APG2");
      else if (p->currentClub == kPutter && R31() % 3 != 0) one = Variant("APGLNGP", 3);
      else if (R31() % 3 != 0) one = Variant("APGLONG", 2);
    } else if ((streakToPar == -1 || streakToPar == 0) && run > 1 && run < 10 && R15() % 4 != 0) {
      one = Printf(streakToPar == -1 ? "APGBIRD%d" : "APGPAR%d", run);
    } else if (toPar == -2 || (toPar < -2 && firstOfAll) || (toPar > -2 && (R15() % 2 != 0 || firstOfAll))) {
      if (toPar == 1) {
        bool bogeyBefore = false;
        // Looks for an earlier bogey or worse in this round, skipping holes without strokes. A
        // first bogey after the opening hole gets a line of its own.
        for (int h = round > 0 ? 0 : g->state.firstHole; h < hole; ++h)
          if (HoleStrokes(slot, round, h) && NetHoleStrokes(slot, round, h) - Par(h) >= 1) bogeyBefore = true;
        if (bogeyBefore) one = Variant("APGBOG", 2);
        else if (hole != g->state.firstHole) one = Variant("APGBOGD", 3);
        else one = Variant("APGBOG", 2);
      } else if (toPar <= 0) {
        const std::string stem = Printf("APG%d", std::abs(toPar));
        if ((toPar == -2 || toPar == -1) && more && strokeModes) one = ending(stem);
        else if (toPar <= -3 && more && strokeModes) one = stem;
        else if (toPar == 0) {
          uint32_t putts = 0;
          p->GetHoleScore(round, hole, nullptr, &putts);
          // No putt on record before this stroke means the par was made without an earlier putt.
          one = putts == 0 ? Variant(stem + "S", 4) : Variant(stem + "R", 3);
        }
      }
    }
    if (g->mode == kModeTournament && toPar < 0 && total >= -7 && total <= 0 && R15() % 2 != 0)
      two = total == 0 ? Variant("APGNOWP", 2) : Printf("APGNOWU%d", std::abs(total));
  }
  const char* folder = kFolderPuttComments;
  bool any = false;
  for (const std::string& name : {one, two})
    if (!name.empty()) {
      NewAnnouncerClip(name.c_str(), folder, kSoundHeldInChain);
      any = true;
    }
  return any ? 1 : 0;
}

// For a ball that reached the green but stayed out of the hole. A caller may pass another ball
// state; null means the golfer's own ball.
int PlayShotLineCommentary(const BallState* ball) {
  TGame* g = SituationGame();
  TPlayer* p = SituationGolfer();
  if (!g || !p) return 0;
  const BallState& b = ball ? *ball : p->ball;
  const int s = GetCurrentHoleStrokes() + 1;
  if (!CommentaryBit() || b.Flag(kBallFlagHoled) || Ending(*g) || g->mode == kModePractice ||
      g->mode == kModeDrivingRange || !b.Flag(kBallFlagTouchedGreen) || s < 1)
    return 0;
  std::string name;
  // Rolling off the green is spoken of even while the announcer is held; the distance lines are
  // not.
  if (b.lie != kLieGreen && b.lie != kLieFringe) {
    name = Variant("agroll", 5);
  } else if (!Held(*g)) {
    const int d = static_cast<int>(GetBallToPinDistance(&b)), f = d / 12;
    const int par = Par(g->state.hole), slot = SituationSlot();
    if (g->mode != kModeTournament) {
      if (s <= 8 && R15() % 4 == 0 && f > 8) name = Printf("agsafe%d", s);
    } else if (!g->HasHandicapStroke(slot, g->state.hole)) {
      // v is the number of variants and k the distance class in the name; v of 0 or k of -1 means
      // no line. On a par 4, the third shot left 7 feet away gives k 5 and v 1, so the stem is
      // "AG4305".
      int v = 0, k = -1;
      if (par == 3) {
        v = s == 1 ? 4 : s == 2 ? 2 : s == 3 ? 1 : 0;
        if (d <= 24) k = 0, v = s == 1 ? 7 : s == 2 ? 3 : v;
        else if (f < 5) k = 2, v = s == 1 ? 4 : v;
        else if (f < 10) k = 5;
        else if (f < 20) k = 10;
        else if (f < 40) k = 20, v = s == 2 ? 1 : v;
        else k = 40;
      } else if (par == 4) {
        v = s <= 4 ? 2 : 0;
        if (f < 5) k = 0;
        else if (f < 10) k = 5, v = (s == 3 || s == 4) ? 1 : v;
        else if (f < 20) k = 10, v = s == 4 ? 1 : v;
        else if (f < 35) k = 20, v = v ? 1 : 0;
        else k = 35, v = v ? 1 : 0;
      } else if (par == 5) {
        v = s > 1 && s <= 5 ? 2 : 0;
        if (d <= 24) k = 0, v = s == 1 ? 4 : s == 2 ? 3 : v;
        else if (f < 5) k = 2;
        else if (f < 15) k = 5;
        else if (f < 35) k = 15, v = (s == 4 || s == 5) ? 1 : v;
        else k = 35, v = (s == 3 || s == 4) ? 1 : v;
      }
      if (v > 0 && k >= 0 && R15() % 2 != 0) {
        char stem[32];
        std::snprintf(stem, sizeof stem, "AG%d%d%02d", par, s, k);
        name = Variant(stem, v);
      }
    }
    if (name.empty()) {
      int net = s;
      if (g->HasHandicapStroke(slot, g->state.hole)) --net;
      // Tells how far under par the next stroke would finish the hole: net 2 on a par 4 gives |2 -
      // 4| - 1 = 1, a birdie putt.
      const int diff = std::abs(net - par) - 1;
      if (net < par && diff >= 0 && diff <= 2 && R15() % 4 != 0) {
        // The classes are 18 inches, 36 inches, 25 to 50 feet and beyond; between three and 25
        // feet there is none. A birdie putt of 15 inches gives "ag101".
        const int cls = d <= 18 ? 1 : d <= 36 ? 3 : (f >= 25 && f <= 50) ? 50 : f > 50 ? 99 : -1;
        if (cls >= 0) {
          char stem[32];
          std::snprintf(stem, sizeof stem, "ag%d%02d", diff, cls);
          name = Variant(stem, diff == 2 && (cls == 1 || cls == 3) ? 5 : 3);
        }
      } else if (s <= 8 && R15() % 2 != 0) {
        name = Printf("agsafe%d", s);
      }
    }
  }
  if (name.empty()) return 0;
  NewAnnouncerClip(name.c_str(), kFolderPostPutt, kSoundHeldInChain);
  return 1;
}

// The first chooser that returns 1 ends the search. Trouble comes before a holed ball, and that
// before a ball that ran over the green.
int PlayPostShotCommentary() {
  TGame* g = SituationGame();
  TPlayer* p = SituationGolfer();
  if (!g || !p || g->mode == kModeDrivingRange) return 0;
  if (PlayLieCommentary()) return 1;
  if (p->ball.Flag(kBallFlagHoled)) {
    if (PlayAfterPuttCommentary()) return 1;
  } else if (p->ball.Flag(kBallFlagTouchedGreen) && p->ball.lie != kLieGreen) {
    if (PlayShotLineCommentary()) return 1;
  }
  // Tests the recorded starting lie, because the ball's own lie is by now where it stopped.
  if ((gState.ShotStartLie >> 4) == kLieTee) return PlayTeeShotCommentary();
  return 0;
}

// Returns a crowd sound group from 0 to 4, or -1 for silence. A holed ball is judged by its score
// and the length of the shot, a missed one by how near it came.
int ChooseCrowdGroup(bool holed, const CrowdReplayView* replay) {
  TGame* g = SituationGame();
  TPlayer* p = SituationGolfer();
  if (!g || !p) return -1;
  const BallState& b = p->ball;
  // The replay's last frame for what the crowd watched; the golfer's own end point for where the ball stays.
  const Vector3& seen = replay ? replay->lastBall : b.position;
  const bool struck = replay && replay->struckObject;
  const float l = Distance2(b.startPosition, seen);
  const float e = 3.0f * Distance2(g->pinPosition, seen), f = 3.0f * Distance2(g->pinPosition, b.position);
  const int par = Par(g->state.hole), s = GetCurrentHoleStrokes() + 1, club = p->currentClub;
  int group = -1;
  if (holed) {
    if (s == 1) group = 0;
    else if (g->mode == kModeShootout && g->WouldHoleOutWinHole()) group = 1;
    else
      switch (s - par) {
        case -3:
        case -2: group = 0; break;
        case -1: group = l > 4 ? 1 : 2; break;
        // For par, a ball holed from 12 gives group 1, from over 18 group 0 and from under 2 group
        // 3.
        case 0: group = l < 2 ? 3 : l > 18 ? 0 : l > 11 ? 1 : 2; break;
        case 1: group = l > 8 ? 2 : 3; break;
        default: break;
      }
  } else if (s < par) {
    if (l > 3 && (e <= 0.5f || (struck && e < 8 && f < 0.3f))) group = 4;
    if (e <= 2 && l > 15 && club == kPutter) group = e <= 0.75f || f < 0.5f ? 4 : 3;
    if (e <= 3 && l > 20 && club == kPutter) group = e <= 1 || f < 0.5f ? 4 : 3;
    // A ball lost in water or out of bounds.
    if (b.Flag(kBallFlagWater) || b.Flag(kBallFlagOutOfBounds)) group = 4;
    if (club != kPutter && e <= 1.5f && l < 25) group = 2;
    if (l >= 150) {
      if (e <= 5) group = l < 240 ? 1 : 0;
      else if (b.lie == kLieGreen || b.lie == kLieFringe)
        group = l >= 300 ? 0 : l >= 260 ? 1 : l >= 220 ? 2 : group;
    } else if (l >= 25 && e <= 4) {
      group = 2;
    }
  }
  return group;
}

void PlayCrowdReaction(bool holed, const CrowdReplayView* replay) {
  if (!(Settings() & 0x01)) return;
  // The crowd sound of an earlier shot is not this shot's, whether or not the crowd answers this one.
  ForgetCrowdSound();
  // A group of -1 leaves the crowd silent.
  if (const int group = ChooseCrowdGroup(holed, replay); group >= 0) PlayCrowdGroup(group);
}
