// Two people play network rounds of `teebox` to their end, each machine's input coming from its own script at any
// time, the machine whose turn it is not included: keys pressed while the other's ball flies, as it comes to rest and
// at the after-shot menu never stop the round, a member that stops answering ends it with the same card on every
// machine that is left, and a network game is never saved.
// The scripts wait at `await` gates the test opens as the machines' logs show them ready (see netplayfixture.h).
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "netplayfixture.h"

namespace {

using namespace netplay;

// A person's swing with the space bar: the start, the power near the top and the accuracy as the needle comes back.
constexpr const char* kSwing = "1500 press SPACE 30\n+1350 press SPACE 30\n+850 press SPACE 30\n";
// What a person watching the other's turn might press at any moment.
constexpr const char* kIdleKeys = "0 press SPACE\n+200 press RETURN\n+200 press ESCAPE\n";

class NetRoundProgramTest : public NetPlayFixture {
 protected:
  static void SetUpTestSuite() { InstallationHoles() = 9; }

  // The texts after `start` of all the lines of a machine's log that have it, as they stand.
  std::vector<std::string> LinesNow(const Machine& m, const std::string& start) {
    return WaitForLogLines(m, start, static_cast<size_t>(-1), 0);
  }
  // A person's swings at gates "<name> swing 1" to "<name> swing <count>", each followed by `then`.
  std::string Swings(const std::string& name, int count, const std::string& then = "") const {
    std::string script;
    for (int n = 1; n <= count; ++n) script += Await(name + " swing " + std::to_string(n)) + kSwing + then;
    return script;
  }
  // Opens each machine's next swing gate as its log asks for a swing, until `done`, a machine ends or its round
  // does; whether `done` came (within `seconds`).
  bool LetTheSwingsThrough(const std::vector<std::string>& names, const std::function<bool()>& done,
                           int seconds = 600) {
    std::vector<size_t> opened(names.size(), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      if (done()) return true;
      for (size_t i = 0; i < names.size(); ++i) {
        // A machine gone, or its round over: nothing more will come. A machine without a name is let be.
        if (names[i].empty()) continue;
        if (Ended(machines_[i]) || !LinesNow(machines_[i], "Round card: ").empty()) return done();
        for (const size_t asked = LinesNow(machines_[i], "Swing awaited: ").size(); opened[i] < asked;)
          Open(names[i] + " swing " + std::to_string(++opened[i]));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return done();
  }
};

// The host's golfer plays first. While its ball flies, as it comes to rest and when the watching machine's
// after-shot menu comes up (it offers only "Quit", and chooses nothing by itself), the watcher presses the space
// bar, Return and Escape; then it chooses "Quit" on purpose and leaves the question up for longer than six poll
// periods before it answers no. Meanwhile the host waits for it, its person having pressed Return in the flight.
// The shot is then taken on both, and the next golfer's shot too: nobody lost anybody.
TEST_F(NetRoundProgramTest, TheWatcherPressesKeysAsTheShotFliesEndsAndOffersItsMenuAndTheRoundGoesOn) {
  const std::string watcher = Await("joiner flight") + kIdleKeys + Await("joiner rest") + kIdleKeys +
                              Await("joiner menu") + kIdleKeys +
                              "+500 press DOWN\n+300 press RETURN\n+100000 press ESCAPE\n" + Swings("joiner", 4);
  ASSERT_NO_FATAL_FAILURE(StartLanRound(watcher, {}, {}, Swings("host", 4, "+2000 press RETURN\n")));
  const Machine& joiner = machines_[0];
  const Machine& host = machines_[1];
  ASSERT_EQ(WaitForLog(host, "Swing awaited: ").value_or("none"), "slot 0 on hole 1");
  Open("host swing 1");
  ASSERT_EQ(WaitForLog(joiner, "Shot in flight: ").value_or("none"), "slot 0 on hole 1");
  Open("joiner flight");
  ASSERT_TRUE(WaitForLog(joiner, "Lie of a shot from elsewhere: ").has_value());
  Open("joiner rest");
  EXPECT_EQ(WaitForLog(joiner, "After-shot menu: ").value_or("none"), "Quit");
  Open("joiner menu");
  EXPECT_EQ(WaitForLog(joiner, "Question answered: ").value_or("none"), "Are you sure you want to end the game?: no");
  for (const Machine* m : {&host, &joiner})
    EXPECT_EQ(WaitForLog(*m, "After-shot choice ").value_or("none"), "Ok: GOLFER has 1 on hole 1");
  // The next shot, whoever plays it, is taken on both machines.
  EXPECT_TRUE(LetTheSwingsThrough({"joiner", "host"}, [&] {
    return LinesNow(host, "After-shot choice ").size() >= 2 && LinesNow(joiner, "After-shot choice ").size() >= 2;
  }));
  EXPECT_EQ(LinesNow(host, "After-shot choice "), LinesNow(joiner, "After-shot choice "));
  for (const Machine* m : {&host, &joiner}) {
    EXPECT_EQ(LinesNow(*m, "Round message: "), std::vector<std::string>{}) << m->folder;
    EXPECT_EQ(LinesNow(*m, "Round card: "), std::vector<std::string>{}) << m->folder << ": the round ended";
  }
  for (int n = 1; n <= 4; ++n) Open("host swing " + std::to_string(n)), Open("joiner swing " + std::to_string(n));
}

// Three golfers on a LAN; the third's machine stops (SIGSTOP: it stays connected but reads and answers nothing)
// in the first hole. The two others go on as the round's rules say and keep one card between them.
class NetRoundMemberStops : public NetRoundProgramTest {
 protected:
  static constexpr int kSwings = 16;
  void SetUp() override {
    NetRoundProgramTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(
        StartLanGroup({Swings("joiner", kSwings), Swings("joiner2", kSwings)}, Swings("host", kSwings)));
  }
  void TearDown() override {
    if (machines_.size() == 3 && machines_[1].pid > 0) KillSpawned(machines_[1].pid);
    for (const char* name : {"host", "joiner"})
      for (int n = 1; n <= kSwings; ++n) Open(std::string(name) + " swing " + std::to_string(n));
    NetRoundProgramTest::TearDown();
  }
  const Machine& joiner() const { return machines_[0]; }
  const Machine& stopped() const { return machines_[1]; }
  const Machine& host() const { return machines_[2]; }
  // Who played each turn, as a machine's log says it ("slot S on hole H").
  std::vector<std::string> Turns(const Machine& m) {
    std::vector<std::string> turns = LinesNow(m, "Golfer to play: ");
    for (std::string& t : turns) t = t.substr(0, t.find(','));
    return turns;
  }
};

// When the stopped machine's golfer is to play: the two others, watching, hear nothing for six poll periods and
// end the round, with the same card.
TEST_F(NetRoundMemberStops, AtItsTurnTheOthersEndTheRoundWithOneCard) {
  ASSERT_TRUE(LetTheSwingsThrough({"joiner", "", "host"}, [&] { return !LinesNow(stopped(), "Swing awaited: ").empty(); }));
  kill(stopped().pid, SIGSTOP);
  const std::string card = WaitForLog(host(), "Round card: ").value_or("none");
  EXPECT_NE(card, "none");
  EXPECT_EQ(WaitForLog(joiner(), "Round card: ").value_or("none"), card);
  EXPECT_EQ(LinesNow(host(), "After-shot choice "), LinesNow(joiner(), "After-shot choice "));
}

// When another golfer is to play (the second golfer's tee shot; the stopped machine's golfer is next off the tee):
// that golfer's machine drops the stopped one after thirty handshake periods and tells the host, and the hole goes
// on without it on both: the same golfer plays each turn on both, and the hole ends with the same card.
TEST_F(NetRoundMemberStops, AtAnothersTurnTheRoundGoesOnWithoutItAndOneCard) {
  ASSERT_TRUE(LetTheSwingsThrough({"joiner", "joiner2", "host"}, [&] { return !LinesNow(joiner(), "Swing awaited: ").empty(); }));
  kill(stopped().pid, SIGSTOP);
  EXPECT_TRUE(LetTheSwingsThrough({"joiner", "", "host"}, [&] {
    return !LinesNow(host(), "Hole card: ").empty() && !LinesNow(joiner(), "Hole card: ").empty();
  }));
  for (const Machine* m : {&host(), &joiner()})
    EXPECT_EQ(WaitForLog(*m, "Round message: GOLFER has left").value_or("none"), " the game") << m->folder;
  const std::vector<std::string> card = LinesNow(host(), "Hole card: ");
  ASSERT_FALSE(card.empty());
  EXPECT_EQ(card[0].substr(card[0].rfind(';')), "; GOLFER -");
  EXPECT_EQ(LinesNow(joiner(), "Hole card: "), card);
  EXPECT_EQ(Turns(host()), Turns(joiner()));
  EXPECT_EQ(LinesNow(host(), "After-shot choice "), LinesNow(joiner(), "After-shot choice "));
}

}  // namespace
