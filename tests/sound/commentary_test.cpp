// The announcer's choice of lines over real games: the situation before and after a shot gives the clip names that
// are queued on the announcer's chain (their variant digits aside), and the situation queries they read.
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "course/scenedata.h"
#include "course/terrain.h"
#include "sound/commentary.h"
#include "sound/effects.h"
#include "sound/situation.h"
#include "sound/soundobject.h"
#include "support/rules_fixture.h"

namespace rules {
namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

class CourseFolder : public GameProvider {
 public:
  const char* CurrentCourseFolder() override { return "C:\\DATA\\COURSES\\SEDGEFEN"; }
};

class Announcer : public RulesTest {
 protected:
  static inline uint32_t random = 1;
  static inline uint8_t settings = 0x07;
  CourseFolder course;

  void SetUp() override {
    RulesTest::SetUp();
    random = 1, settings = 0x07;
    SoundEnv() = SoundEnvironment{};
    SoundEnv().soundSettings = [] { return settings; };
    SoundEnv().random31 = [] { return random; };
    ResetClipVariants();
    Commentary() = CommentaryState{};
    Sound().soundStartFailed = true;  // the clips are made and queued, never played
    fakes.holePar = [](int hole) { return hole % 3 == 2 ? 3 : 4; };
  }
  void TearDown() override {
    DropChain();
    Sound().soundStartFailed = false;
    SoundEnv() = SoundEnvironment{};
    RulesTest::TearDown();
  }
  static void DropChain() {
    TSoundADV* clip = Sound().currentAnnouncerClip;
    Sound().currentAnnouncerClip = nullptr;
    Sound().announcerStarted = false;
    while (clip) {
      TSoundADV* next = clip->chainNext;
      delete clip;
      clip = next;
    }
  }
  // The queued clips' names (clip files are named in lower case), the chain emptied.
  static std::vector<std::string> Queued() {
    std::vector<std::string> names;
    for (TSoundADV* c = Sound().currentAnnouncerClip; c; c = c->chainNext) {
      std::string name = c->patchFile;
      EXPECT_EQ(name.substr(name.size() - 4), ".pat");
      names.push_back(name.substr(0, name.size() - 4));
    }
    DropChain();
    return names;
  }
  // A drive of 300 yards from (0, -400) on the first hole (a par 4), at rest on the fairway.
  TPlayer* DriveOnTheFirstHole(TGame* g) {
    g->state.hole = 0;
    TPlayer* p = Place(g, 0, kLieFairway);
    p->ball.startPosition = Vector3{0, -400, 0};
    p->ball.position = Vector3{0, -100, 0};
    return p;
  }
  // The golfer in slot 0 to play, its ball `inches` short of the pin along y on the lie.
  TPlayer* Place(TGame* g, float inches, int lie) {
    g->state.currentPlayer = 0;
    TPlayer* p = g->players->GetPlayer(0);
    ActiveGolferRecord = p;
    g->pinPosition = Vector3{0, 0, 0};
    p->ball.position = Vector3{0, -inches / 36.0f, 0};
    p->ball.lie = static_cast<uint8_t>(lie);
    return p;
  }
};

// A clip name is its stem and a variant digit (two digits past nine variants).
void ExpectClip(const std::vector<std::string>& queued, const std::string& upperStem, int count) {
  ASSERT_EQ(queued.size(), 1u) << upperStem;
  const std::string name = Lower(queued[0]), stem = Lower(upperStem);
  ASSERT_EQ(name.substr(0, stem.size()), stem) << name;
  const int variant = std::stoi(name.substr(stem.size()));
  EXPECT_GE(variant, 1) << name;
  EXPECT_LE(variant, count) << name;
  EXPECT_EQ(name.size(), stem.size() + (count > 9 ? 2 : 1)) << name;
}

TEST_F(Announcer, MatchPlayPuttsByWhatHolingWouldDo) {
  struct Case {
    int inches;
    uint32_t mine, theirs;  // strokes so far; the other golfer has holed out
    int up;                 // the current golfer's side's holes up
    int hole;
    const char* stem;
    int count;
  } cases[] = {
      {60, 3, 4, 0, 2, "PMHF05", 3},    // halves at 60 inches
      {61, 3, 4, 0, 2, "PMHALF", 3},    // 61 to 119: plain half
      {300, 3, 4, 0, 2, "PMHALF", 3},   // 241 to 359 too
      {240, 3, 4, 0, 2, "PMHF20", 3},
      {360, 3, 4, 0, 2, "PMHF30", 3},
      {30, 2, 4, 0, 17, "PMWINM", 5},   // wins the match on the last hole from 30 inches
      {40, 2, 4, 0, 17, "PMWM05", 3},   // from 36 to 60 inches
      {30, 2, 4, -1, 5, "PMTM05", 2},   // one down: the tie of the match
      {100, 2, 4, 2, 5, "PMWINH", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.stem) + " " + std::to_string(c.inches));
    TGame* g = MakeGame(kModeMatchPlay, 2, true);
    g->state.firstHole = 0, g->state.holeCount = 18, g->state.hole = static_cast<uint16_t>(c.hole);
    auto* match = static_cast<TMatchPlayGame*>(g);
    match->holesWon[0] = static_cast<uint16_t>(c.up > 0 ? c.up : 0);
    match->holesWon[1] = static_cast<uint16_t>(c.up < 0 ? -c.up : 0);
    Place(g, static_cast<float>(c.inches), kLieGreen);
    SetStrokes(g, 0, c.mine, false);
    SetStrokes(g, 1, c.theirs, true);
    EXPECT_EQ(PlayPreShotCommentary(), 1);
    ExpectClip(Queued(), c.stem, c.count);
  }
}

TEST_F(Announcer, FoursomesJudgeHolingOutWithThePartnerOnTheSameBall) {
  // Slot 0 has played 4 and would hole in 5; its partner's record still shows 2 strokes, not holed.
  struct Case {
    uint32_t theirs;  // the other side has holed out in this many
    bool ending;
    int decided, winner;
    bool tie;
  } cases[] = {
      {5, false, 1, 4, true},    // halved
      {4, false, 1, 2, false},   // the other side wins the hole
      {5, true, 0, 4, false},    // a game that is ending leaves the partner as it is
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.theirs) + (c.ending ? " ending" : ""));
    TGame* g = MakeGame(kModeFoursome, 4, true);
    g->state.firstHole = 0, g->state.holeCount = 18, g->state.hole = 3;
    g->ending = c.ending ? 1 : 0;
    Place(g, 100, kLieGreen);
    SetStrokes(g, 0, 4, false);
    SetStrokes(g, 1, 2, false);
    SetStrokes(g, 2, c.theirs, true);
    SetStrokes(g, 3, c.theirs, true);
    int winner = -1;
    bool tie = !c.tie;
    EXPECT_EQ(GetHoleWinnerIfHoled(&winner, &tie), c.decided);
    if (c.decided) {
      EXPECT_EQ(winner, c.winner);
      EXPECT_EQ(tie, c.tie);
    }
    // Both records are as they were.
    EXPECT_EQ(Strokes(g, 0, 0, 3), 4u);
    EXPECT_EQ(Strokes(g, 1, 0, 3), 2u);
    EXPECT_EQ(g->players->GetPlayer(0)->holedOut, 0u);
    EXPECT_EQ(g->players->GetPlayer(1)->holedOut, 0u);
  }
}

TEST_F(Announcer, DormieOnTheTee) {
  for (int hole : {14, 3}) {
    TGame* g = MakeGame(kModeMatchPlay, 2, true);
    g->state.firstHole = 0, g->state.holeCount = 18, g->state.hole = static_cast<uint16_t>(hole);
    static_cast<TMatchPlayGame*>(g)->holesWon[0] = static_cast<uint16_t>(18 - hole);
    Place(g, 400 * 36, kLieTee);
    EXPECT_EQ(PlayPreShotCommentary(), 1);
    const std::vector<std::string> queued = Queued();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0], hole == 14 ? "dormh15" : "dormie1");
  }
}

TEST_F(Announcer, TheSideThatIsDownByTheHolesLeftIsNotDormie) {
  TGame* g = MakeGame(kModeMatchPlay, 2, true);
  g->state.firstHole = 0, g->state.holeCount = 18, g->state.hole = 14;
  static_cast<TMatchPlayGame*>(g)->holesWon[1] = 4;  // the golfer to play is four down with four to play
  Place(g, 400 * 36, kLieTee);
  random = 1;  // not the one draw in five that says anything else
  PlayPreShotCommentary();
  for (const std::string& clip : Queued()) EXPECT_EQ(clip.rfind("dorm", 0), std::string::npos) << clip;
}

TEST_F(Announcer, TheGamesHoldSilencesEveryLineAndItsRestrictionLeavesOutLinesAndVariants) {
  TGame* g = MakeGame(kModeStroke, 1);
  TPlayer* p = DriveOnTheFirstHole(g);
  p->ball.lie = kLieWater;
  g->commentaryHold = 1;
  EXPECT_EQ(PlayPostShotCommentary(), 0);
  EXPECT_EQ(PlayShotQualityCommentary(kLieTee, 300.0f, 1), 0);
  EXPECT_TRUE(Queued().empty());
  g->commentaryHold = 0;
  // Restricted: the line list leaves out OUT's third variant (mask 4); every draw lands elsewhere. The game's
  // answers are asked as the program asks them.
  ClipRestrictionsInForce().lineListApplies = LineRestrictionHolds;
  g->commentaryRestricted = 1;
  p->ball.lie = kLieOutOfBounds;
  for (uint32_t r = 0; r < 12; ++r) {
    random = r;
    ResetClipVariants();
    ASSERT_EQ(PlayPostShotCommentary(), 1);
    const std::vector<std::string> queued = Queued();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_NE(queued[0], "out3");
  }
  // The restriction also drops the tee shot's "AT4FAI4" line.
  p->ball.lie = kLieFairway;
  p->ball.position = Vector3{0, -200, 0};
  Commentary().ShotStartLie = kLieTee << 4;
  random = 1;  // not the draw in three that says AT4FAIR
  PlayPostShotCommentary();
  for (const std::string& clip : Queued()) EXPECT_EQ(clip.rfind("at4fai4", 0), std::string::npos) << clip;
  ClipRestrictionsInForce() = ClipRestrictions{};
}

TEST_F(Announcer, AMatchLeftTwoDownIsSpokenWithAnUnderscore) {
  TGame* g = MakeGame(kModeMatchPlay, 2);
  g->state.firstHole = 0, g->state.holeCount = 18, g->state.hole = 2;
  static_cast<TMatchPlayGame*>(g)->holesWon[1] = 2;
  Place(g, 20, kLieGreen);
  SetStrokes(g, 0, 3, false);
  SetStrokes(g, 1, 3, true);
  EXPECT_EQ(PlayAfterPuttCommentary(), 1);
  EXPECT_EQ(Queued(), std::vector<std::string>{"amaaa_21"});
}

TEST_F(Announcer, TournamentPuttsForParBirdieAndEagle) {
  struct Case {
    uint32_t strokes;  // before the putt, on a par 4
    uint32_t random;
    uint32_t first;    // strokes on the first hole, a par 4 (0: not played)
    const char* stem;  // "" nothing
    int count;
  } cases[] = {
      {3, 1, 0, "PARRA", 3},    // for par, no putt yet
      {2, 1, 0, "BIRDIEP", 3},  // for birdie from level par: one under
      {2, 3, 0, "", 0},         // a birdie putt is commented two times in three
      {2, 1, 3, "BIRDIER", 2},  // one under already: two under
      {2, 1, 5, "BIRDIEG", 3},  // one over: back to level
      {1, 3, 0, "EAGLEPU", 3},  // an eagle putt always: two under
      {1, 3, 5, "EAGLEPU", 3},  // one over: one under
      {1, 3, 6, "EAGLEGE", 3},  // two over: back to level
      {1, 3, 7, "", 0},         // three over: still over par, no line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.stem) + " after " + std::to_string(c.first));
    random = c.random;
    TGame* g = MakeGame(kModeTournament, 2, true);
    g->state.firstHole = 0, g->state.holeCount = 18, g->state.hole = 0, g->state.round = 0;
    SetStrokes(g, 0, c.first, true);
    g->state.hole = 1;
    Place(g, 100, kLieGreen);
    SetStrokes(g, 0, c.strokes, false);
    SetStrokes(g, 1, 1, false);  // still playing: no standing line
    PlayPreShotCommentary();
    const std::vector<std::string> queued = Queued();
    if (!*c.stem) EXPECT_TRUE(queued.empty());
    else ExpectClip(queued, c.stem, c.count);
  }
}

TEST_F(Announcer, WindLinesOnlyInsideTheirSectors) {
  struct Case {
    uint16_t relative;
    int setting;
    const char* stem;
    int count;
  } cases[] = {
      {0x0000, 2, "ptalwin", 4}, {0xF001, 1, "ptalbre", 4}, {0x8000, 2, "phedwin", 4}, {0x8000, 1, "phedbre", 3},
      {0x4000, 2, "pcrswil", 3}, {0xC000, 1, "pcrsbrr", 4}, {0x1000, 2, "", 0},        {0x3000, 2, "", 0},
      {0x5000, 2, "", 0},        {0x7000, 1, "", 0},        {0x9000, 1, "", 0},        {0xB000, 2, "", 0},
      {0xD000, 2, "", 0},        {0xF000, 1, "", 0},
  };
  random = 2;  // even: the wind may be spoken of
  for (const Case& c : cases) {
    SCOPED_TRACE(c.relative);
    TGame* g = MakeGame(kModeStroke, 1);
    TPlayer* p = Place(g, 150 * 36, kLieFairway);
    p->windCondition = static_cast<uint8_t>(c.setting);
    g->viewPlacement.heading = 0x2000;
    g->windHeading = static_cast<uint16_t>(c.relative + 0x2000);
    std::string name;
    EXPECT_EQ(BuildWindClipName(name), *c.stem ? 1 : 0);
    if (*c.stem) ExpectClip({name}, c.stem, c.count);
  }
}

TEST_F(Announcer, HoleIntroductionsOncePerKindAndHole) {
  Svc().game = &course;
  TGame* g = MakeGame(kModeStroke, 1);
  g->state.hole = 1;  // SEDGEFEN's second hole: three tee introductions, three lay-up ones
  ASSERT_NE(FindCourseClipTable(), nullptr);
  Place(g, 400 * 36, kLieTee);
  EXPECT_EQ(PlayHoleIntroClip(), 1);
  std::vector<std::string> queued = Queued();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].substr(0, 6), "teeh02");
  EXPECT_EQ(PlayHoleIntroClip(), 0);  // played already on this hole
  SetStrokes(g, 0, 1, false);
  Place(g, 300 * 36, kLieFairway);
  EXPECT_EQ(PlayHoleIntroClip(), 1);
  EXPECT_EQ(Queued()[0].substr(0, 6), "layh02");
  Place(g, 380 * 36, kLieFairway);
  ResetHoleCommentary();
  SetStrokes(g, 0, 1, false);
  EXPECT_EQ(PlayHoleIntroClip(), 0);  // 380 yards is no lay-up, and the tee has been left
  Place(g, 100 * 36, kLieFairway);  // the second hole has no approach introduction
  EXPECT_EQ(PlayHoleIntroClip(), 0);
  Svc().game = nullptr;
  InstallServices(fakes.Installed());
  EXPECT_EQ(FindCourseClipTable(), nullptr);  // a course without a row
}

TEST_F(Announcer, TheRoundsOpeningOnTheFirstTeeIsChosenOnceAGame) {
  TGame* g = MakeGame(kModeSkins, 2);
  g->state.hole = 0;
  Place(g, 400 * 36, kLieTee);
  SetStrokes(g, 0, 0, false);
  EXPECT_EQ(g->firstTeeHold, 0u);
  RunPreShotCommentary();
  EXPECT_EQ(g->firstTeeHold, 1u) << "said: a mulligan back onto the tee does not say it again";
  TGame* second = MakeGame(kModeSkins, 2);
  second->state.hole = 1;  // not the round's first hole
  second->state.firstHole = 0;
  Place(second, 400 * 36, kLieTee);
  RunPreShotCommentary();
  EXPECT_EQ(second->firstTeeHold, 0u);
}

// A person leading the tournament hears of the lead on the tee, but not on the first tee of the first round, where
// the field has not yet played a hole.
TEST_F(Announcer, TheLeadIsSpokenOfOnTheTeeOnlyOnceTheFieldHasPlayedAHole) {
  for (uint16_t hole : {0, 1}) {
    SCOPED_TRACE(hole);
    TGame* g = MakeGame(kModeTournament, 1);
    g->state.firstHole = 0, g->state.holeCount = 18, g->state.round = 0, g->state.hole = hole;
    TTournamentGame::Standing leader;
    leader.entrant = TTournamentGame::kFieldComputers;  // the golfer in slot 0
    leader.position = 1, leader.toPar = -1;
    static_cast<TTournamentGame*>(g)->standings = {leader};
    Place(g, 400 * 36, kLieTee);
    SetStrokes(g, 0, 0, false);
    Commentary().LeadCommentCounter = 0;
    random = 0;  // the draws that would introduce the hole first or add a second line say no
    PlayPreShotCommentary();
    bool lead = false;
    for (const std::string& clip : Queued()) lead = lead || clip.rfind("ptelead", 0) == 0;
    EXPECT_EQ(lead, hole == 1);
  }
}

// A ball carried from one out-of-bounds code to another is a flight out of bounds, unless it flew from the course's
// code that is not counted as out of bounds.
TEST_F(Announcer, TheCoursesExceptedCodeIsNoFlightOutOfBounds) {
  CourseSceneData& scene = CurrentCourseScene();
  const CourseSceneData kept = scene;
  scene.outOfBounds[0] = 0xD0;
  for (uint8_t excepted : {0x00, 0xD0}) {
    SCOPED_TRACE(excepted);
    scene.notOutOfBounds = excepted;
    TGame* g = MakeGame(kModeStroke, 1);
    TPlayer* p = DriveOnTheFirstHole(g);
    SetStrokes(g, 0, 1, false);
    p->ball.landingSurface = 0xD0;
    p->ball.restSurface = 0x90;
    random = 0;
    PlayShotQualityCommentary(kLieFairway, 300.0f, 5);
    const std::vector<std::string> queued = Queued();
    const bool out = !queued.empty() && queued[0].rfind("fob", 0) == 0;
    EXPECT_EQ(out, excepted == 0);
  }
  scene = kept;
}

// A person on the round's first tee may hear the hole named, though no earlier hole of the round is spoken of.
TEST_F(Announcer, TheRoundsFirstTeeMayNameTheHole) {
  static std::vector<uint32_t> draws;
  static size_t next = 0;
  // No hole introduction; name the hole (its first variant); no second line.
  draws = {0, 1, 0, 0}, next = 0;
  SoundEnv().random31 = [] { return next < draws.size() ? draws[next++] : 0u; };
  TGame* g = MakeGame(kModeStroke, 1);
  g->state.firstHole = 4, g->state.holeCount = 9, g->state.hole = 4;
  Place(g, 400 * 36, kLieTee);
  SetStrokes(g, 0, 0, false);
  EXPECT_EQ(PlayPreShotCommentary(), 1);
  EXPECT_EQ(Queued(), std::vector<std::string>{"ptee051"});
}

TEST_F(Announcer, TeeShotsAndLies) {
  TGame* g = MakeGame(kModeStroke, 1);
  TPlayer* p = DriveOnTheFirstHole(g);
  Commentary().ShotStartLie = kLieTee << 4;
  random = 6;  // the seventh of nine variants: one digit
  EXPECT_EQ(PlayPostShotCommentary(), 1);  // 300 yards onto the fairway
  EXPECT_EQ(Queued(), std::vector<std::string>{"at4p2807"});
  p->ball.lie = kLieWater;
  EXPECT_EQ(PlayPostShotCommentary(), 1);
  ExpectClip(Queued(), "WATER", 5);
  settings = 0x03;  // no commentary: no clip is made
  EXPECT_EQ(PlayPostShotCommentary(), 0);
  EXPECT_TRUE(Queued().empty());
}

TEST_F(Announcer, CrowdGroupsForHoledPutts) {
  struct Case {
    uint32_t strokesBefore;  // on a par 4
    float length;            // of the holed putt, yards
    int group;
  } cases[] = {{3, 20, 0}, {3, 1.5f, 3}, {4, 10, 2}, {2, 5, 1}, {2, 3, 2}, {5, 10, -1}};
  for (const Case& c : cases) {
    TGame* g = MakeGame(kModeStroke, 1);
    g->state.hole = 0;
    TPlayer* p = Place(g, 0, kLieGreen);
    p->ball.startPosition = Vector3{0, -c.length, 0};
    SetStrokes(g, 0, c.strokesBefore, false);
    EXPECT_EQ(ChooseCrowdGroup(true), c.group) << c.strokesBefore << " " << c.length;
  }
}

TEST_F(Announcer, CrowdGroupsForShotsShortOfTheHoleReadTheReplayAndTheBallAtRest) {
  // A second stroke on a par 4, the pin at the origin; distances in yards.
  struct Case {
    const char* what;
    float length;       // from the shot's start to the replay's last frame
    float replayToPin;  // the replay's last frame
    float restToPin;    // the golfer's ball at rest
    bool struck, water, outOfBounds, putter;
    int group;
  } cases[] = {
      {"stops by the pin after striking it", 60, 2.0f, 0.05f, true, false, false, false, 4},
      {"the same without striking anything", 60, 2.0f, 0.05f, false, false, false, false, -1},
      {"struck but rests off the pin", 60, 2.0f, 0.5f, true, false, false, false, -1},
      {"a long putt the replay leaves short, resting by the cup", 16, 0.6f, 0.1f, false, false, false, true, 4},
      {"a long putt short of the cup", 16, 0.6f, 0.6f, false, false, false, true, 3},
      {"into the water", 60, 20, 20, false, true, false, false, 4},
      {"out of bounds", 60, 20, 20, false, false, true, false, 4},
      {"a plain approach", 60, 20, 20, false, false, false, false, -1},
  };
  for (const Case& c : cases) {
    TGame* g = MakeGame(kModeStroke, 1);
    g->state.hole = 0;
    TPlayer* p = Place(g, c.restToPin * 36, kLieFairway);
    p->SetClub(c.putter ? kPutter : 5);
    p->ball.startPosition = Vector3{0, -c.replayToPin - c.length, 0};
    p->ball.Flag(kBallFlagWater) = c.water;
    p->ball.Flag(kBallFlagOutOfBounds) = c.outOfBounds;
    SetStrokes(g, 0, 1, false);
    CrowdReplayView replay;
    replay.lastBall = Vector3{0, -c.replayToPin, 0};
    replay.struckObject = c.struck;
    EXPECT_EQ(ChooseCrowdGroup(false, &replay), c.group) << c.what;
  }
}

// The crowd sound kept for the next shot to fade is the one this shot's reaction played, none when the crowd is
// silent about it.
TEST_F(Announcer, TheCrowdSoundKeptIsOnlyTheLastShotsOwn) {
  LoadGameSounds();
  TGame* g = MakeGame(kModeStroke, 1);
  g->state.hole = 0;
  TPlayer* p = Place(g, 0, kLieGreen);
  p->ball.startPosition = Vector3{0, -20, 0};
  SetStrokes(g, 0, 3, false);  // a par holed from 20 yards: the loudest group
  PlayCrowdReaction(true);
  EXPECT_EQ(LastCrowdSound(), GameSound("crwdr16"));
  SetStrokes(g, 0, 6, false);  // a triple bogey: nothing
  PlayCrowdReaction(true);
  EXPECT_EQ(LastCrowdSound(), nullptr);
  FreeGameSounds();
}

// A flat green all over a small grid, the pin at its middle.
void FlatGreen() {
  InitTerrainGrid(64, 64);
  const TerrainGrid& grid = CurrentTerrain();
  for (size_t i = 0; i < static_cast<size_t>(grid.width) * grid.depth; ++i) TerrainCell(i)[2] = 0x70;
}

TEST_F(Announcer, EveryOtherStraightPuttUnderTwentyFeetIsCommented) {
  FlatGreen();
  TGame* g = MakeGame(kModeStroke, 1);
  g->pinPosition = Vector3{0.5f, 0.5f, 0};
  const std::vector<std::string> expected[] = {{"pgpcup"}, {}, {"pgpcup"}, {}};
  for (const auto& want : expected) {
    TPlayer* p = Place(g, 100, kLieGreen);
    g->pinPosition = Vector3{0.5f, 0.5f, 0};
    p->ball.position = Vector3{0.5f, 0.5f - 100 / 36.0f, 0};
    p->SetClub(kPutter);
    PlayPreShotCommentary();
    std::vector<std::string> queued = Queued();
    for (std::string& q : queued) q = q.substr(0, 6);
    EXPECT_EQ(queued, want);
  }
  FreeHoleTerrain();
}

TEST_F(Announcer, ApproachesFromFiftyToAHundredAndFiftyYardsHearWhereThePinIs) {
  FlatGreen();
  random = 3;  // odd, and a multiple of three: the approach line is drawn
  for (const auto& [yards, stem] : {std::pair{50, "papmid"}, {150, "papmid"}, {49, ""}, {151, ""}}) {
    TGame* g = MakeGame(kModeStroke, 1);
    TPlayer* p = Place(g, yards * 36.0f, kLieRough);
    Vector3 centre{};
    ASSERT_TRUE(GetGreenCentre(&centre));
    g->pinPosition = Vector3{centre.x, centre.y, 0};
    p->ball.position = Vector3{centre.x, centre.y - static_cast<float>(yards), 0};
    PlayPreShotCommentary();
    std::vector<std::string> queued = Queued();
    if (*stem) {
      ASSERT_EQ(queued.size(), 1u) << yards;
      EXPECT_EQ(queued[0].substr(0, 6), stem) << yards;
    } else {
      for (const std::string& q : queued) EXPECT_NE(q.substr(0, 3), "pap") << yards;
    }
  }
  FreeHoleTerrain();
}

TEST_F(Announcer, GreenCentreAndFairwaySide) {
  Vector3 centre{};
  InitTerrainGrid(16, 16);
  EXPECT_FALSE(GetGreenCentre(&centre));  // no green: no centre
  const TerrainGrid& grid = CurrentTerrain();
  for (uint32_t j = 2; j < 6; ++j)
    for (uint32_t i = 10; i < 14; ++i) TerrainCell(j * grid.width + i)[2] = 0x70;
  ASSERT_TRUE(GetGreenCentre(&centre));
  EXPECT_FLOAT_EQ(centre.x, grid.originX - 11.5f - 0.5f);
  EXPECT_FLOAT_EQ(centre.y, 3.5f - grid.originY - 0.5f);
  TGame* g = MakeGame(kModeStroke, 1);
  Place(g, 0, kLieGreen);
  EXPECT_EQ(GetFairwaySide(), 99);  // off the fairway
  FreeHoleTerrain();
}

}  // namespace
}  // namespace rules
