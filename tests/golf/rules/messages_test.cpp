// The chain of golf messages through a hole, and the handshake between machines on the virtual clock.
#include <algorithm>

#include "framework/core/commqueue.h"
#include "support/rules_fixture.h"

namespace rules {
namespace {

class MessagesTest : public RulesTest {
 protected:
  // A networked stroke game of two golfers: slot 0 on this machine (1), slot 1 on machine 2.
  TGame* NetGame(int current) {
    TGame* g = MakeGame(kModeStroke, 2);
    g->SetNetworkGame(1);
    g->localPlayer = 0;
    g->players->GetPlayer(0)->machineId = 1;
    g->players->GetPlayer(1)->machineId = 2;
    g->state.currentPlayer = static_cast<uint16_t>(current);
    g->roundRunning = 1;
    return g;
  }
  int SentCount(int machine, uint32_t id) const {
    int n = 0;
    for (const Sent& s : sent) n += s.machine == machine && s.id == id ? 1 : 0;
    return n;
  }
};

TEST_F(MessagesTest, AHoleStartsAsTheChainOfMessagesUpToTheShot) {
  UseHole(40, 120);
  TGame* g = MakeGame(kModeStroke, 1);
  g->StartHole();
  Pump();
  const std::vector<uint32_t> expected = {0x705, 0x706, 0x707, 0x708, 0x70b, 0x70a, 0x70c, 0x70d};
  EXPECT_EQ(TakeDispatched(), expected);
  EXPECT_EQ(personShots, 1);
  EXPECT_EQ(GetGolfStatus(), 0x70du);
  // The ball waits on the loaded hole's tee of the golfer's own tee set.
  const TPlayer* p = g->players->GetPlayer(0);
  const Vector3 tee = g->TeeOfSet(p->option4);
  EXPECT_EQ(g->TeeSetOf(p), p->option4);
  EXPECT_FLOAT_EQ(p->ball.position.x, tee.x);
  EXPECT_FLOAT_EQ(p->ball.position.y, tee.y);
  EXPECT_NE(g->pinPosition.y, tee.y);
}

// A tee chosen before the first stroke takes the golfer's own ball there: another golfer still waiting on the tee
// keeps its ball where it waits, a golfer who has played cannot move its ball, and the tee set in use or one that
// is not a tee set moves nothing.
TEST_F(MessagesTest, ANewTeeSetMovesOnlyItsGolfersBallStillWaitingOnTheTee) {
  UseHole(40, 120);
  TGame* g = MakeGame(kModeStroke, 3);
  g->state.teeSet = 0;
  g->StartHole();
  Pump();
  TPlayer* chooser = g->players->GetPlayer(0);
  TPlayer* played = g->players->GetPlayer(1);
  TPlayer* other = g->players->GetPlayer(2);
  ASSERT_EQ(played->SetHoleStrokes(g->state.round, g->state.hole, 1, 0), kRecordOk);
  const Vector3 lies{g->teePosition.x + 3.0f, g->teePosition.y + 40.0f, g->teePosition.z};
  PlaceBallAt(played, lies);
  EXPECT_TRUE(chooser->IsTeeShot());
  EXPECT_TRUE(other->IsTeeShot());
  EXPECT_FALSE(played->IsTeeShot());
  const Vector3 oldTee = g->teePosition;
  EXPECT_FALSE(g->MoveTeeTo(chooser, 0));
  EXPECT_FALSE(g->MoveTeeTo(chooser, 4));
  EXPECT_FALSE(g->MoveTeeTo(played, 2));
  EXPECT_FALSE(g->MoveTeeTo(nullptr, 2));
  ASSERT_TRUE(g->MoveTeeTo(chooser, 2));
  const Vector3 newTee = g->TeeOfSet(2);
  ASSERT_TRUE(newTee.x != oldTee.x || newTee.y != oldTee.y);
  EXPECT_FLOAT_EQ(chooser->ball.position.x, newTee.x);
  EXPECT_FLOAT_EQ(chooser->ball.position.y, newTee.y);
  EXPECT_EQ(g->TeeSetOf(chooser), 2);
  // The others are where they were, on the tee set they were put on.
  EXPECT_FLOAT_EQ(other->ball.position.x, oldTee.x);
  EXPECT_FLOAT_EQ(other->ball.position.y, oldTee.y);
  EXPECT_EQ(g->TeeSetOf(other), 0);
  EXPECT_FLOAT_EQ(played->ball.position.x, lies.x);
  EXPECT_FLOAT_EQ(played->ball.position.y, lies.y);
  EXPECT_FALSE(g->MoveTeeTo(chooser, 2));
  // The next hole puts every ball on the tee set of its golfer's settings again (the first for these golfers).
  g->LoadHole();
  EXPECT_EQ(g->TeeSetOf(chooser), 0);
  EXPECT_FLOAT_EQ(chooser->ball.position.x, g->teePosition.x);
}

// Each golfer tees off from the tee set of its own settings, whatever tee set the game drew; in an online tournament
// the whole field plays from the game's.
TEST_F(MessagesTest, EachGolferTeesOffFromTheTeeSetOfItsSettings) {
  UseHole(40, 120);
  for (const int mode : {kModeStroke, kModeNetTournament}) {
    TGame* g = MakeGame(mode, 3);
    g->state.teeSet = 1;
    for (int s = 0; s < 3; ++s) g->players->GetPlayer(s)->option4 = static_cast<uint8_t>(s == 2 ? 3 : s);
    ASSERT_EQ(g->LoadHole(), 0);
    for (int s = 0; s < 3; ++s) {
      const TPlayer* p = g->players->GetPlayer(s);
      const int set = mode == kModeNetTournament ? 1 : p->option4;
      EXPECT_EQ(g->TeeSetOf(p), set) << mode << " " << s;
      const Vector3 tee = g->TeeOfSet(set);
      EXPECT_FLOAT_EQ(p->ball.position.x, tee.x) << mode << " " << s;
      EXPECT_FLOAT_EQ(p->ball.position.y, tee.y) << mode << " " << s;
    }
    // The red tee and the tournament tee are different places.
    const Vector3 red = g->TeeOfSet(0), back = g->TeeOfSet(3);
    if (mode == kModeStroke) EXPECT_TRUE(red.x != back.x || red.y != back.y);
    DeleteCurrentGame();
  }
}

TEST_F(MessagesTest, AHoleThatFailsToLoadEndsTheGame) {
  fakes.holeFile = [](int, int) { return std::string("T:\\MISSING.hnf"); };
  TGame* g = MakeGame(kModeStroke, 1);
  g->StartHole();
  Pump();
  const std::vector<uint32_t> expected = {0x705, 0x706, 0x707, 0x709};
  EXPECT_EQ(TakeDispatched(), expected);
  EXPECT_EQ(g->roundRunning, 0u);
  EXPECT_EQ(frontEnd, 1);
}

// In a network game the other machines hear of the failure before the notice waits for the player; a load step
// they send again while it is up (its modal loop hands it on) loads nothing and shows no second notice.
TEST_F(MessagesTest, AHoleThatFailsToLoadInANetGameIsToldToThePeersBeforeTheNoticeAndNotLoadedAgain) {
  fakes.holeFile = [](int, int) { return std::string("T:\\MISSING.hnf"); };
  TGame* g = NetGame(1);
  std::vector<int> toldBeforeNotice;
  fakes.showDialog = [&](const char*, int) {
    toldBeforeNotice.push_back(SentCount(-1, kGolfLoadFailed));
    if (toldBeforeNotice.size() == 1) SendGolfMessage(kGolfLoadHole);
    // While the notice is up the other machine drops this one's golfer, and its connection goes as it does.
    SendGolfMessage(kGolfLeave, 1);
    return 0;
  };
  SendGolfMessage(kGolfLoadHole);
  Pump();
  EXPECT_EQ(toldBeforeNotice, std::vector<int>{1});
  // This machine's golfer is the one that left, at the hole it could not load; the other's stays in its card.
  EXPECT_TRUE(g->players->GetPlayer(0)->flags & kGolferGone);
  EXPECT_FALSE(g->players->GetPlayer(1)->flags & kGolferGone);
  EXPECT_EQ(g->holeLeft[0], 0);
  EXPECT_EQ(SentCount(-1, kGolfLoadFailed), 1);
  // Nothing acknowledged a load.
  EXPECT_EQ(SentCount(2, kGolfAck), 0);
  EXPECT_EQ(g->roundRunning, 0u);
  EXPECT_EQ(frontEnd, 1);
}

TEST_F(MessagesTest, NothingIsHandledOutsideARoundAndBlocksAreStillFreed) {
  TGame* g = MakeGame(kModeStroke, 1);
  SendGolfMessage(kGolfHoleStart);
  SendGolfMessage(kGolfChat, MakeTextBlock("hello"));
  SendGolfMessage(kGolfAck, MakeAckBlock(0, 0x70a));
  Pump();
  EXPECT_TRUE(TakeDispatched().empty());
  EXPECT_EQ(GetGolfStatus(), 0u);
  g->roundRunning = 1;
  std::string chat;
  fakes.chatLine = [&](const std::string& t) { chat = t; };
  SendGolfMessage(kGolfChat, MakeTextBlock("hello"));
  EXPECT_EQ(chat, "hello");
}

TEST_F(MessagesTest, UnknownIdsAreLoggedAndIgnored) {
  TGame* g = MakeGame(kModeStroke, 1);
  g->roundRunning = 1;
  for (uint32_t id : {0x704u, 0x719u, 0x71bu, 0x725u, 0x72cu, 0x72fu}) {
    SendGolfMessage(id);
    char line[64];
    std::snprintf(line, sizeof line, "Unknown Golf Message: %u\n", id);
    EXPECT_EQ(winapi::testing::TakeDebugOutput(), line);
  }
  SendGolfMessage(kGolfStatusLine);
  EXPECT_EQ(winapi::testing::TakeDebugOutput(), "Current Status: 0\n");
}

TEST_F(MessagesTest, ASynchronisedStepWaitsForEveryMachineAndResendsToTheSilentOne) {
  NetGame(0);
  SendGolfMessage(kGolfBeforeShot);
  EXPECT_EQ(SentCount(-1, 0x70a), 1);
  EXPECT_EQ(GolfState.awaited, 0x70au);
  EXPECT_EQ(GolfState.allAcknowledged, 0u);
  Advance(2999);
  EXPECT_EQ(SentCount(2, 0x70a), 0);
  Advance(1);
  EXPECT_EQ(SentCount(2, 0x70a), 1);
  Advance(3000);
  EXPECT_EQ(SentCount(2, 0x70a), 2);
  EXPECT_EQ(CurrentGame()->players->GetPlayer(1)->retries, 2u);
  // An acknowledgement of another step clears the retry counter only.
  SendGolfMessage(kGolfAck, MakeAckBlock(1, 0x707));
  EXPECT_EQ(CurrentGame()->players->GetPlayer(1)->retries, 0u);
  EXPECT_EQ(GolfState.allAcknowledged, 0u);
  TakeDispatched();
  SendGolfMessage(kGolfAck, MakeAckBlock(1, 0x70a));
  EXPECT_EQ(GolfState.allAcknowledged, 1u);
  Pump();
  const std::vector<uint32_t> next = {0x70c, 0x70d};
  EXPECT_EQ(TakeDispatched(), next);
  // The timer is gone: nothing more is re-sent.
  Advance(30000);
  EXPECT_EQ(SentCount(2, 0x70a), 2);
}

TEST_F(MessagesTest, AMachineThatStaysSilentIsDroppedAfterTheRetryLimit) {
  TGame* g = NetGame(0);
  SendGolfMessage(kGolfBallStopped);
  for (int i = 0; i < 29; ++i) Advance(3000);
  EXPECT_EQ(SentCount(2, 0x71c), 29);
  EXPECT_TRUE(dropped.empty());
  Advance(3000);
  EXPECT_EQ(SentCount(2, 0x71c), 29);
  // Whom the step waited for was told meanwhile; then the loss.
  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ(messages[0].first, "Waiting for Golfer 2...");
  EXPECT_EQ(messages[1].first, "You have lost communication with your opponent!");
  EXPECT_EQ(messages[1].second, 5000u);
  EXPECT_EQ(dropped, std::vector<uint32_t>{2});
  // The other machines are told, so that they drop it at the same point of the round.
  EXPECT_EQ(SentCount(-1, kGolfDropped), 1);
  EXPECT_TRUE(g->players->GetPlayer(1)->flags & 0x80);
  EXPECT_EQ(messages.back().first, "Golfer 2 has left the game");
  // The step goes on for the golfers that remain.
  EXPECT_EQ(GolfState.allAcknowledged, 1u);
  EXPECT_EQ(GolfState.handshakeTimer, 0u);
}

// Three machines, this one with the turn: the text counts the machines lost at once, not those in the round. One of
// two falling silent is "your opponent"; both at once are "your opponent(s)", and both leave.
TEST_F(MessagesTest, TheLostCommunicationTextCountsTheMachinesLost) {
  for (const int silent : {1, 2}) {
    SCOPED_TRACE(silent);
    DeleteCurrentGame();
    ResetGolfHandler();
    messages.clear(), sent.clear(), dropped.clear();
    TGame* g = MakeGame(kModeStroke, 3);
    g->SetNetworkGame(1);
    g->localPlayer = 0;
    for (int s = 0; s < 3; ++s) g->players->GetPlayer(s)->machineId = static_cast<uint32_t>(s + 1);
    g->state.currentPlayer = 0;
    g->roundRunning = 1;
    SendGolfMessage(kGolfBallStopped);
    for (int i = 0; i < 30; ++i) {
      // Machine 2 answers each step but the last, when it is the only one to fall silent.
      if (silent == 1) SendGolfMessage(kGolfAck, MakeAckBlock(1, 0x71c)), GolfState.allAcknowledged = 0;
      Advance(3000);
    }
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[0].first, silent == 1 ? "Waiting for Golfer 3..." : "Waiting for Golfer 2, Golfer 3...");
    EXPECT_EQ(messages[1].first, silent == 1 ? "You have lost communication with your opponent!"
                                             : "You have lost communication with your opponent(s)!");
    EXPECT_EQ(dropped.size(), static_cast<size_t>(silent));
  }
}

// A machine slow to acknowledge (its game busy far longer than the retries last, as a loaded machine may be, or its
// person at a question) is pinged at each re-send; while its comm layer answers, it is not dropped, and whom the
// round waits for is told once. Once it stops answering it is, after as
// many periods as a silent one.
TEST_F(MessagesTest, AMachineThatAnswersPingsIsWaitedForUntilItAcknowledgesAndDroppedOnceItFallsSilent) {
  TGame* g = NetGame(0);
  int pings = 0;
  fakes.sessionSend = [&](uint32_t machine, uint32_t code, uint32_t) { pings += machine == 2 && code == kCommPing; };
  SendGolfMessage(kGolfBallStopped);
  for (int i = 1; i <= 100; ++i) {
    Advance(3000);
    ASSERT_EQ(pings, i);
    CommNoteHeard(2);  // the ping's answer, taken by the comm thread
  }
  EXPECT_TRUE(dropped.empty());
  // The person here is told once whom the round waits for.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].first, "Waiting for Golfer 2...");
  EXPECT_EQ(SentCount(2, 0x71c), 100);
  // It falls silent: the retries run out as for a machine that never answered.
  for (int i = 0; i < 30; ++i) Advance(3000);
  EXPECT_EQ(dropped, std::vector<uint32_t>{2});
  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ(messages[0].first, "Waiting for Golfer 2...");
  EXPECT_EQ(messages[1].first, "You have lost communication with your opponent!");
  EXPECT_TRUE(g->players->GetPlayer(1)->flags & 0x80);
}

// The same machine acknowledging at last completes the step; nothing more is sent to it.
TEST_F(MessagesTest, ASlowMachinesLateAcknowledgementCompletesTheStep) {
  NetGame(0);
  int pings = 0;
  fakes.sessionSend = [&](uint32_t machine, uint32_t code, uint32_t) { pings += machine == 2 && code == kCommPing; };
  SendGolfMessage(kGolfBeforeShot);
  for (int i = 0; i < 60; ++i) {
    Advance(3000);
    CommNoteHeard(2);
  }
  SendGolfMessage(kGolfAck, MakeAckBlock(1, 0x70a));
  EXPECT_EQ(GolfState.allAcknowledged, 1u);
  EXPECT_EQ(pings, 60);
  Advance(30000);
  EXPECT_EQ(pings, 60);
  EXPECT_EQ(SentCount(2, 0x70a), 60);
  EXPECT_TRUE(dropped.empty());
}

// The golfer with the turn leaves when its machine stays silent for six polls; the round goes on without it, and its
// machine is told, should it come back.
TEST_F(MessagesTest, TheOtherMachinesPollAndDropTheTurnGolferWhenItsMachineIsSilent) {
  UseHole(40, 120);
  TGame* g = NetGame(1);
  const int turn = g->state.currentPlayer;
  g->roundRunning = 0;
  g->StartHole();
  Pump();
  EXPECT_EQ(GolfState.polling, 1u);
  EXPECT_EQ(SentCount(2, 0x716), 1);  // this machine acknowledged the hole load
  for (int i = 0; i < 5; ++i) Advance(15000);
  EXPECT_EQ(SentCount(2, 0x72d), 5);
  EXPECT_EQ(frontEnd, 0);
  // Waiting for a step, not for a person's choice: nothing is told.
  EXPECT_TRUE(messages.empty());
  // An answer resets the count.
  SendGolfMessage(kGolfPollAnswer, 0);
  EXPECT_EQ(GolfState.pollCount, 0u);
  for (int i = 0; i < 6; ++i) Advance(15000);
  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ(messages[messages.size() - 2].first, "Communication with current player has been lost.");
  EXPECT_EQ(messages.back().first, "Golfer " + std::to_string(turn + 1) + " has left the game");
  EXPECT_TRUE(g->players->GetPlayer(turn)->flags & 0x80);
  EXPECT_EQ(SentCount(-1, kGolfDropped), 1);
  EXPECT_EQ(frontEnd, 0);
  EXPECT_EQ(commClosed, 0);
  EXPECT_NE(g->roundRunning, 0u);
}

// The turn machine's shot has been played here and its person's choice does not come (a question up there), though
// the machine answers: after two polls the person here is told whom the round waits for, once.
TEST_F(MessagesTest, AWatcherWaitingForTheTurnMachinesChoiceNamesItsGolferOnce) {
  UseHole(40, 120);
  TGame* g = NetGame(1);
  g->roundRunning = 0;
  g->StartHole();
  Pump();
  GolfState.status = kGolfRemoteSettings;  // as the shot from the turn machine leaves it
  Advance(15000);
  EXPECT_TRUE(messages.empty());
  for (int i = 0; i < 20; ++i) {
    SendGolfMessage(kGolfPollAnswer, 0);
    Advance(15000);
  }
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].first, "Waiting for Golfer " + std::to_string(g->state.currentPlayer + 1) + "...");
  EXPECT_TRUE(dropped.empty());
}

TEST_F(MessagesTest, TheMachineWhoseTurnItIsNeverPolls) {
  TGame* g = NetGame(0);
  g->roundRunning = 0;
  UseHole(40, 120);
  g->StartHole();
  Pump();
  GolfState.polling = 1;
  for (int i = 0; i < 8; ++i) Advance(15000);
  EXPECT_EQ(SentCount(2, 0x72d), 0);
  EXPECT_EQ(frontEnd, 0);
  EXPECT_NE(GolfState.pollTimer, 0u);
}

TEST_F(MessagesTest, APositionFromTheTurnMachineOverridesADifferentLocalBall) {
  TGame* g = NetGame(1);
  TPlayer* p = g->players->GetPlayer(1);
  p->ball.position = Vector3{1.0f, 2.0f, 3.0f};
  SendGolfMessage(kGolfPosition, MakePositionBlock(1, Vector3{1.0f, 2.0f, 3.0f}, 0));
  EXPECT_EQ(winapi::testing::TakeDebugOutput(), "");
  SendGolfMessage(kGolfPosition, MakePositionBlock(1, Vector3{1.5f, 2.0f, 3.0f}, 1));
  EXPECT_EQ(GetGolfStatus(), 0x718u);
  EXPECT_EQ(winapi::testing::TakeDebugOutput(),
            "Position mismatch: Local: x: 1.000000  y: 2.000000  z: 3.000000, Remote: x: 1.500000  y: 2.000000  "
            "z: 3.000000\n");
  EXPECT_FLOAT_EQ(p->ball.position.x, 1.5f);
  EXPECT_EQ(p->ball.Flag(kBallFlagHoled), 1);
  // A block too short for a position is freed and ignored.
  SendGolfMessage(kGolfPosition, reinterpret_cast<intptr_t>(GolfBlockAlloc(3)));
  EXPECT_FLOAT_EQ(p->ball.position.x, 1.5f);
}

TEST_F(MessagesTest, EndOfGameTellsThePeersDiscardsQueuedMessagesAndReturnsToTheFrontEnd) {
  TGame* g = NetGame(0);
  PostGolfMessage(kGolfChat, MakeTextBlock("queued"));
  PostGolfMessage(kGolfShowGolfer);
  SendGolfMessage(kGolfEndGame, 0);
  EXPECT_EQ(SentCount(-1, 0x715), 1);
  EXPECT_EQ(commClosed, 1);
  EXPECT_EQ(frontEnd, 1);
  EXPECT_EQ(g->roundRunning, 0u);
  Pump();
  EXPECT_TRUE(TakeDispatched().empty());
  // A second end finds no round: nothing more happens.
  SendGolfMessage(kGolfEndGame, 0);
  EXPECT_EQ(frontEnd, 1);
}

TEST_F(MessagesTest, AGolferLeavingALocalGameEndsIt) {
  TGame* g = MakeGame(kModeStroke, 2);
  g->roundRunning = 1;
  SendGolfMessage(kGolfLeave, 1);
  Pump();
  EXPECT_EQ(frontEnd, 1);
}

TEST_F(MessagesTest, ShotClockViolationsWarnThenPenaliseThenDisqualify) {
  TGame* g = NetGame(0);
  for (int count = 1; count <= 5; ++count) {
    SendGolfMessage(kGolfClockViolation, 1);
    ASSERT_EQ(messages.size(), static_cast<size_t>(count));
    EXPECT_EQ(messages.back().first.rfind("Golfer 2 exceeded the time limit for this shot", 0), 0u);
    EXPECT_EQ(messages.back().second, 10000u);
    // One penalty stroke at the third, two more at the fourth, as on the machine whose golfer ran out of time.
    EXPECT_EQ(Strokes(g, 1, 0, 0), count < 3 ? 0u : count == 3 ? 1u : 3u) << count;
  }
}

TEST_F(MessagesTest, AConcessionNamesTheGolferOnTheOtherMachinesOnly) {
  NetGame(1);
  SendGolfMessage(kGolfConceded, 1);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].first, "Golfer 2 has conceded.");
  EXPECT_EQ(messages[0].second, 5000u);
  // On the machine whose golfer conceded, nobody is told what they just chose.
  messages.clear();
  NetGame(0);
  SendGolfMessage(kGolfConceded, 0);
  EXPECT_TRUE(messages.empty()) << messages[0].first;
}

TEST_F(MessagesTest, TheLastGolferLeavingANetGameEndsItAtOnce) {
  TGame* g = NetGame(0);
  g->players->GetPlayer(0)->flags |= 0x80;  // this machine's golfer is already gone
  SendGolfMessage(kGolfDropped, 1);
  EXPECT_EQ(GolfState.handshakesStopped, 1u);
  EXPECT_EQ(frontEnd, 1);
}

// The others gave this machine up while it was out of touch: its round ends here with the notice, its golfer marked
// as left on its card, and nothing is sent to them.
TEST_F(MessagesTest, AMachineDroppedByTheOthersEndsItsRoundAndSaysWhy) {
  TGame* h = NetGame(0);
  sent.clear();
  SendGolfMessage(kGolfDropped, 0);
  EXPECT_TRUE(h->players->GetPlayer(0)->flags & 0x80);
  EXPECT_EQ(frontEnd, 1);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back().first, "You were out of touch too long and have left the game");
  EXPECT_EQ(SentCount(-1, kGolfEndGame), 0);
}

// The other machine ends its round first, while this one still shows the results of the last hole: its golfer is
// gone, and nothing of the round here is done again (no hole end, no turn, no notice, nobody dropped). Also where
// this machine, kept busy, has ended its last hole and shows the final results, its round-over step still to come.
TEST_F(MessagesTest, AGolferLeavingAfterTheRoundIsOverChangesNothing) {
  const struct {
    const char* name;
    bool roundOverTaken;
  } cases[] = {{"the round-over step taken", true}, {"the final results up, the round-over step to come", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetGolfHandler();
    TGame* g = NetGame(1);
    ASSERT_NE(GetGolfStatus(), static_cast<uint32_t>(kGolfRoundOver));
    if (c.roundOverTaken) GolfState.status = kGolfRoundOver;
    else g->finalResultsShown = 1;
    const uint32_t status = GetGolfStatus();
    messages.clear();
    sent.clear();
    dropped.clear();
    TakeDispatched();
    SendGolfMessage(kGolfLeave, 1);
    EXPECT_TRUE(g->players->GetPlayer(1)->flags & 0x80);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(dropped.empty());
    Pump();
    EXPECT_TRUE(TakeDispatched().empty());
    EXPECT_EQ(GetGolfStatus(), status);
    EXPECT_EQ(g->state.currentPlayer, 1);
    DeleteCurrentGame();
  }
}

// The golfer who played last leaves while the hole's results are up (their dialog serves the messages meanwhile):
// the hole ends once, its results shown once and its card counted once, and the next hole starts once.
TEST_F(MessagesTest, TheLastToPlayLeavingWhileTheHolesResultsAreUpEndsTheHoleOnce) {
  TGame* g = NetGame(1);
  SetStrokes(g, 0, 4, true);
  SetStrokes(g, 1, 3, true);
  int cardsShown = 0;
  fakes.showScoreCard = [&](int final) {
    scoreCards.push_back(final);
    if (++cardsShown == 1) SendGolfMessage(kGolfLeave, 1);
  };
  TakeDispatched();
  g->OnShotFinished();
  Pump();
  EXPECT_TRUE(g->players->GetPlayer(1)->flags & kGolferGone);
  EXPECT_EQ(scoreCards, std::vector<int>{1});
  EXPECT_EQ(Strokes(g, 1, 0, 0), 3u);
  const std::vector<uint32_t> dispatched = TakeDispatched();
  EXPECT_EQ(std::count(dispatched.begin(), dispatched.end(), static_cast<uint32_t>(kGolfHoleStart)), 1);
  EXPECT_EQ(g->state.hole, 1);
}

// The other machine is lost while this one shows the hole's results, which hold the messages that come meanwhile:
// its golfer, with the fewest strokes, was already chosen to open the next hole as the results closed. The hole
// starts with this machine's golfer instead, its load not waiting on the machine that is gone.
TEST_F(MessagesTest, AGolferLostBehindTheHolesResultsDoesNotOpenTheNextHole) {
  UseHole(40, 120);
  TGame* g = NetGame(1);
  SetStrokes(g, 0, 4, true);
  SetStrokes(g, 1, 3, true);
  fakes.showScoreCard = [&](int) {
    if (scoreCards.empty()) PostGolfMessage(kGolfLeave, 1);
    scoreCards.push_back(0);
  };
  TakeDispatched();
  g->OnShotFinished();
  Pump();
  EXPECT_TRUE(g->players->GetPlayer(1)->flags & kGolferGone);
  EXPECT_EQ(g->state.hole, 1);
  EXPECT_EQ(g->state.currentPlayer, 0u);
  EXPECT_EQ(SentCount(2, kGolfAck), 0);
  const std::vector<uint32_t> dispatched = TakeDispatched();
  EXPECT_NE(std::find(dispatched.begin(), dispatched.end(), static_cast<uint32_t>(kGolfShotSetUp)), dispatched.end());
}

// The others end their round at its natural end (their last standing closed, or the modem line hung up) while this
// machine still shows its final results: it finishes its own, its records kept, before it ends. Before the final
// results an end from the others ends the round at once.
TEST_F(MessagesTest, TheOthersEndingTheirRoundFirstLeaveThisMachinesFinalResultsAndRoundOverStep) {
  const struct {
    const char* name;
    uint32_t id;
    intptr_t arg;
    bool finalResultsUp;
  } cases[] = {{"their end of game, final results up", kGolfEndGame, 1, true},
               {"the line closed, final results up", kGolfEndRequest, 0, true},
               {"their end of game in the round", kGolfEndGame, 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetGolfHandler();
    TGame* g = NetGame(1);
    g->finalResultsShown = c.finalResultsUp ? 1 : 0;
    messages.clear();
    SendGolfMessage(c.id, c.arg);
    Pump();
    if (!c.finalResultsUp) {
      EXPECT_EQ(g->roundRunning, 0u);
      DeleteCurrentGame();
      continue;
    }
    EXPECT_EQ(g->roundRunning, 1u) << "the round ended before its final results were closed";
    EXPECT_TRUE(messages.empty()) << messages[0].first;
    // The final results closed: the round-over step, then the end.
    SendGolfMessage(kGolfRoundOver);
    Pump();
    EXPECT_EQ(g->roundRunning, 0u);
    DeleteCurrentGame();
  }
}

TEST_F(MessagesTest, AGolferLeavingDuringTheHoleLoadCompletesTheStep) {
  UseHole(40, 120);
  NetGame(0);
  SendGolfMessage(kGolfLoadHole);
  ASSERT_EQ(GolfState.awaited, static_cast<uint32_t>(kGolfLoadHole));
  ASSERT_EQ(GolfState.allAcknowledged, 0u);
  TakeDispatched();
  // Machine 2 never acknowledged the load; once its golfer is gone nobody is left to wait for.
  SendGolfMessage(kGolfLeave, 1);
  EXPECT_EQ(GolfState.allAcknowledged, 1u);
  EXPECT_EQ(GolfState.handshakeTimer, 0u);
  EXPECT_EQ(SentCount(-1, kGolfShotSetUp), 1);
  Pump();
  const std::vector<uint32_t> dispatched = TakeDispatched();
  ASSERT_FALSE(dispatched.empty());
  EXPECT_EQ(dispatched[0], static_cast<uint32_t>(kGolfShotSetUp));
}

TEST_F(MessagesTest, AGolferWhoLeftDoesNotOpenTheNextHole) {
  TGame* g = MakeGame(kModeStroke, 3);
  g->SetNetworkGame(1);
  g->roundRunning = 1;
  // The leaver has the fewest strokes, so the play order puts it first.
  g->players->GetPlayer(0)->flags |= kGolferGone;
  const uint16_t order[4] = {0, 2, 1, 3};
  std::copy(order, order + 4, g->state.playOrder[0]);
  g->state.currentPlayer = 0;
  EXPECT_EQ(g->AdvanceHole(), 1);
  EXPECT_EQ(g->state.currentPlayer, 2u);
}

}  // namespace
}  // namespace rules

namespace rules {
namespace {

class FlowTest : public RulesTest {};

TEST_F(FlowTest, SimpleLinksOfTheChain) {
  struct Case {
    uint32_t id;
    intptr_t arg;
    std::vector<uint32_t> next;
  };
  const Case cases[] = {
      {0x70b, 0, {0x70b, 0x70a, 0x70c, 0x70d}},
      {0x71c, 0, {0x71c, 0x712}},
      {0x723, 0, {0x723, 0x724}},
      {0x70e, 0, {0x70e, 0x715}},
  };
  for (const Case& c : cases) {
    DeleteCurrentGame();
    ResetGolfHandler();
    TGame* g = MakeGame(kModeStroke, 2);
    g->roundRunning = 1;
    g->pinPosition = Vector3{0.0f, 100.0f, 0.0f};
    PostGolfMessage(c.id, c.arg);
    Pump(c.next.size());
    EXPECT_EQ(TakeDispatched(), c.next) << std::hex << c.id;
    Pump();
    TakeDispatched();
  }
  EXPECT_EQ(frontEnd, 1);  // from 0x70e
}

TEST_F(FlowTest, AGolferLeavingTheHoleHandsTheTurnOn) {
  TGame* g = MakeGame(kModeStroke, 2);
  g->roundRunning = 1;
  g->pinPosition = Vector3{0.0f, 100.0f, 0.0f};
  g->SetCurrentPlayer(0);
  SetStrokes(g, 0, 3, false);
  SetStrokes(g, 1, 2, false);
  g->players->GetPlayer(1)->ball.position = Vector3{0.0f, 90.0f, 0.0f};
  SendGolfMessage(kGolfLeaveHole);
  EXPECT_EQ(g->players->GetPlayer(0)->holedOut, 1u);
  EXPECT_EQ(Strokes(g, 0, 0, 0), 3u);
  EXPECT_EQ(g->state.currentPlayer, 1);
  Pump(1);
  EXPECT_EQ(TakeDispatched(), std::vector<uint32_t>{0x713});
}

// The last golfer to play leaves the hole: a game that goes on ends the hole with its results and card; one the
// player ended (End game) releases the hole and goes back to the front end with no result and no card.
TEST_F(FlowTest, TheLastGolferLeavingTheHoleEndsItWithItsCardUnlessThePlayerEndedTheGame) {
  for (const uint32_t ended : {0u, 1u}) {
    SCOPED_TRACE(ended);
    frontEnd = 0;
    scoreCards.clear();
    TGame* g = MakeGame(kModeStroke, 1);
    g->roundRunning = 1;
    g->pinPosition = Vector3{0.0f, 100.0f, 0.0f};
    g->SetCurrentPlayer(0);
    SetStrokes(g, 0, 3, false);
    g->endedByUser = ended;
    SendGolfMessage(kGolfLeaveHole);
    EXPECT_EQ(g->players->GetPlayer(0)->holedOut, 1u);
    EXPECT_EQ(Strokes(g, 0, 0, 0), 3u);
    EXPECT_EQ(scoreCards.empty(), ended == 1);
    EXPECT_EQ(frontEnd, ended ? 1 : 0);
    EXPECT_EQ(g->roundRunning, ended ? 0u : 1u);
    Pump();
    TakeDispatched();
  }
}

TEST_F(FlowTest, TheHoleSeedIsDrawnLocallyOrSentByTheTurnMachine) {
  TGame* g = MakeGame(kModeStroke, 1);
  g->roundRunning = 1;
  SendGolfMessage(kGolfHoleStart);
  EXPECT_LT(g->view->seed, 65536u);
  EXPECT_TRUE(sent.empty());
  g->SetNetworkGame(1);
  SendGolfMessage(kGolfHoleStart);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent[0].id, 0x729u);
  EXPECT_EQ(sent[0].argument, g->view->seed);
  EXPECT_EQ(g->players->GetPlayer(0)->machineId, 1u);
  SendGolfMessage(kGolfSeed, 4321);
  EXPECT_EQ(g->view->seed, 4321u);
}

}  // namespace
}  // namespace rules

namespace rules {
namespace {

TEST_F(FlowTest, ArgumentsThatAreNotBlocksAreNeitherReadNorFreed) {
  TGame* g = MakeGame(kModeStroke, 2);
  g->roundRunning = 1;
  std::vector<uintptr_t> seen;
  fakes.remoteHandler = [&](uint32_t, void* b) { seen.push_back(reinterpret_cast<uintptr_t>(b)); };
  fakes.chatLine = [](const std::string& t) { EXPECT_TRUE(t.empty()); };
  int other = 0;
  for (uint32_t id : {0x703u, 0x70fu, 0x711u, 0x716u, 0x718u, 0x71du, 0x71eu, 0x71fu, 0x720u, 0x72eu})
    SendGolfMessage(id, 2);
  SendGolfMessage(kGolfPosition, reinterpret_cast<intptr_t>(&other));
  EXPECT_EQ(seen.size(), 5u);
  EXPECT_EQ(GolfBlockSize(&other), 0u);
  GolfBlockFree(&other);  // not a block: nothing happens
  EXPECT_EQ(GolfBlocksLive(), 0u);
}

}  // namespace
}  // namespace rules
