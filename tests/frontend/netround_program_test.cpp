// Two people play network rounds of `teebox` through the course, each machine's input coming from its own script at
// any time, the machine whose turn it is not included: keys pressed while the other's ball flies, as it comes to
// rest and at the after-shot menu never stop the round, a member that stops answering ends it with the same card on
// every machine that is left, a network game is never saved, and stroke play and a match each go to the round's own
// end with one card, over a LAN and over the modem.
// The scripts wait at `await` gates the test opens as the machines' logs show them ready, or follow a pipe the test
// says a person's keys into as the machine's log asks for them (see netplayfixture.h).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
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
  // Three short holes: scripted swings, which a loaded machine times badly, play each in a few strokes, and the
  // course is played through in the time a test has (nine such holes take about twenty minutes on a loaded machine).
  static void SetUpTestSuite() {
    InstallationHoles() = 3;
    InstallationShortHoles() = true;
  }

  // The texts after `start` of all the lines of a machine's log that have it, as they stand.
  std::vector<std::string> LinesNow(const Machine& m, const std::string& start) {
    return WaitForLogLines(m, start, static_cast<size_t>(-1), 0);
  }
  // A person's shots and watching, at gates "<name> step N" and "<name> menu N" in turn. The step is a swing and,
  // while the ball flies, Return; the menu's gate comes with the after-shot menu, and Return there. On the machine
  // whose turn it is they make the shot and take it at once; on the other they fall on the other's flight and on
  // its after-shot menu.
  std::string Steps(const std::string& name, int count) const {
    std::string script;
    for (int n = 1; n <= count; ++n)
      script += Await(name + " step " + std::to_string(n)) +
                "300 press SPACE 30\n+1350 press SPACE 30\n+850 press SPACE 30\n+2000 press RETURN\n" +
                Await(name + " menu " + std::to_string(n)) + "0 press RETURN\n";
    return script;
  }
  // Plays a round to its end, letting each machine's gates through as its log asks: a step when it is to swing or
  // the other's ball flies on it, a menu when its after-shot menu comes up or the shot is taken without it (and
  // both again when it has waited for its swing a long while, in case a gate's presses fell elsewhere). True when
  // every machine's round ended within `seconds`.
  bool PlayToTheEnd(const std::vector<std::string>& names, int seconds) {
    struct Gates {
      size_t steps = 0, menus = 0;
      size_t swings = 0;
      std::chrono::steady_clock::time_point awaited{};
    };
    std::vector<Gates> gates(names.size());
    LoadLimit limit(seconds * 1000, Pids());
    for (;;) {
      bool ended = true;
      for (size_t i = 0; i < names.size(); ++i) {
        const Machine& m = machines_[i];
        if (!LinesNow(m, "Round card: ").empty()) continue;
        ended = false;
        if (Ended(m)) return false;
        Gates& g = gates[i];
        const auto now = std::chrono::steady_clock::now();
        const size_t swings = LinesNow(m, "Swing awaited: ").size();
        if (swings > g.swings) g.swings = swings, g.awaited = now;
        // One step and one menu a shot: its own swing asked for, or another's ball flying here; and its end, with
        // or without a menu here.
        const std::string mine = SlotOf(m);
        size_t own = 0, others = 0;
        for (const std::string& f : LinesNow(m, "Shot in flight: ")) ++(f.rfind(mine, 0) == 0 ? own : others);
        size_t steps = swings + others;
        size_t menus = std::max(LinesNow(m, "After-shot menu: ").size(), LinesNow(m, "After-shot choice ").size());
        if (swings > own && now - g.awaited > std::chrono::seconds(30)) {
          g.awaited = now;
          steps = std::max(steps, g.steps) + 1, menus = std::max(menus, g.menus) + 1;
        }
        for (; g.steps < steps; ++g.steps) Open(names[i] + " step " + std::to_string(g.steps + 1));
        for (; g.menus < menus; ++g.menus) Open(names[i] + " menu " + std::to_string(g.menus + 1));
      }
      if (ended) return true;
      if (limit.Expired()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
  }
  // "slot S": the slot a machine's golfer plays, from its round's start line.
  std::string SlotOf(const Machine& m) {
    const std::string start = WaitForLog(m, "Net round started: ", 0).value_or("");
    const size_t at = start.rfind("slot ");
    if (at == std::string::npos) return "none";
    return "slot " + start.substr(at + 5, start.find(' ', at + 5) - at - 5);
  }
  // Ends the machines with the terminate signal (their scripts still wait at gates never opened): each ends in its
  // own way, with its closing lines, and without waiting on a thread of its own.
  void EndBySignal() {
    for (Machine& m : machines_) {
      if (m.pid <= 0) continue;
      kill(m.pid, SIGTERM);
      EXPECT_TRUE(WaitForExit(m, 120)) << m.folder << " did not end on the signal";
      if (m.pid > 0) KillSpawned(m.pid);
      EXPECT_TRUE(WaitForLog(m, "Null service calls: none", 0).has_value()) << m.folder;
      // Its threads ended when asked: none was held waiting on another machine.
      for (const char* slow : {"Socket window thread still running", "Comm message thread still running"})
        EXPECT_EQ(LinesNow(m, slow), std::vector<std::string>{}) << m.folder;
    }
  }

  // The lines of a machine's log that have `start`, up to the line that starts with `end` (its round's card unless
  // told), that line left out.
  std::vector<std::string> RoundLines(const Machine& m, const std::string& start,
                                      const std::string& end = "Round card: ") {
    std::vector<std::string> lines;
    std::ifstream log(m.folder / "ZQLog.Log");
    for (std::string line; std::getline(log, line) && line.rfind(end, 0) != 0;)
      if (line.rfind(start, 0) == 0) lines.push_back(line.substr(start.size(), line.find(":  Date:") - start.size()));
    return lines;
  }
  // The hole panel's scores while each hole's card (or a match's standing) is up are those it shows at the next
  // hole's first turn: the stroke that ended the hole is counted once, the standing moved once. A hole after which
  // no turn came (the round's last) is not compared.
  static void ExpectPanelAtEachCardAsAtTheNextTee(const Machine& m) {
    std::ifstream log(m.folder / "ZQLog.Log");
    std::string atCard;
    int cards = 0, compared = 0;
    for (std::string line; std::getline(log, line);) {
      line = line.substr(0, line.find(":  Date:"));
      if (line.rfind("Scores at the hole's end: ", 0) == 0) {
        atCard = line.substr(26), ++cards;
      } else if (line.rfind("Scores shown: ", 0) == 0 && !atCard.empty()) {
        EXPECT_EQ(atCard, line.substr(14)) << m.folder << ": the panel beside card " << cards;
        atCard.clear(), ++compared;
      }
    }
    EXPECT_GT(compared, 0) << m.folder << ": no card was followed by a turn";
  }
  // Both machines (the joiner or caller first, the host last) played the course's `holes` holes with one card: each
  // hole's card and the scores the panel showed at each turn are the same on both, nobody left or was asked
  // anything, and the round's card has a score of every golfer for each hole.
  void ExpectOneCardOnBoth(int holes) {
    const Machine& joiner = machines_[0];
    const Machine& host = machines_.back();
    const std::string last = "Hole card: hole " + std::to_string(holes);
    std::vector<std::string> cards = RoundLines(host, "Hole card: ");
    ASSERT_GE(cards.size(), static_cast<size_t>(holes));
    cards.resize(static_cast<size_t>(holes));
    std::vector<std::string> played = RoundLines(joiner, "Hole card: ");
    played.resize(std::min(played.size(), cards.size()));
    EXPECT_EQ(played, cards);
    EXPECT_EQ(RoundLines(joiner, "Scores shown: ", last), RoundLines(host, "Scores shown: ", last));
    for (const Machine* m : {&host, &joiner}) ExpectPanelAtEachCardAsAtTheNextTee(*m);
    for (const Machine* m : {&host, &joiner}) {
      // Nothing tells of a golfer gone.
      for (const std::string& message : RoundLines(*m, "Round message: ", last))
        EXPECT_TRUE(message.find("left") == std::string::npos && message.find("lost") == std::string::npos)
            << m->folder << ": " << message;
      EXPECT_EQ(RoundLines(*m, "Question answered: ", last), std::vector<std::string>{}) << m->folder;
    }
    const std::string card = WaitForLog(host, "Round card: ").value_or("none");
    EXPECT_EQ(WaitForLog(joiner, "Round card: ").value_or("none"), card);
    // "NAME s1 s2 ...; NAME ...": a score for each hole played (the holes the course lacks stay "-").
    std::istringstream golfers(card);
    for (std::string golfer; std::getline(golfers, golfer, ';');) {
      std::istringstream scores(golfer);
      std::string name, score;
      scores >> name;
      for (int h = 0; h < holes; ++h)
        EXPECT_TRUE(scores >> score && score.find_first_not_of("0123456789") == std::string::npos) << card;
    }
  }
  // The saved games of a machine, with their sizes and times.
  static std::map<std::string, std::pair<uintmax_t, std::filesystem::file_time_type>> SavedGames(const Machine& m) {
    std::map<std::string, std::pair<uintmax_t, std::filesystem::file_time_type>> games;
    std::error_code ec;
    for (const auto& file : std::filesystem::directory_iterator(m.folder / "SAVEGAME", ec))
      games[file.path().filename().string()] = {file.file_size(ec), file.last_write_time(ec)};
    return games;
  }

  // A person's swings at gates "<name> swing 1" to "<name> swing <count>", each followed by `then`.
  std::string Swings(const std::string& name, int count, const std::string& then = "") const {
    std::string script;
    for (int n = 1; n <= count; ++n) script += Await(name + " swing " + std::to_string(n)) + kSwing + then;
    return script;
  }
  // Opens each machine's next swing gate as its log asks for a swing, until `done`, a machine ends or its round
  // does; whether `done` came. The `seconds` run from the last swing asked for or shot played on any of them: a
  // loaded machine plays a hole of many strokes (up to the stroke limit) slower than any limit on the whole hole,
  // while a round that stops moving fails within them.
  bool LetTheSwingsThrough(const std::vector<std::string>& names, const std::function<bool()>& done,
                           int seconds = 600) {
    std::vector<size_t> opened(names.size(), 0);
    size_t steps = 0;
    LoadLimit limit(seconds * 1000, Pids());
    while (!limit.Expired()) {
      if (done()) return true;
      size_t stepsNow = 0;
      for (size_t i = 0; i < names.size(); ++i) {
        // A machine gone, or its round over: nothing more will come. A machine without a name is let be.
        if (names[i].empty()) continue;
        if (Ended(machines_[i]) || !LinesNow(machines_[i], "Round card: ").empty()) return done();
        const size_t asked = LinesNow(machines_[i], "Swing awaited: ").size();
        while (opened[i] < asked) Open(names[i] + " swing " + std::to_string(++opened[i]));
        stepsNow += asked + LinesNow(machines_[i], "Shot in flight: ").size();
      }
      if (stepsNow > steps) steps = stepsNow, limit = LoadLimit(seconds * 1000, Pids());
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return done();
  }
};

// The host's golfer plays first. While its ball flies, as it comes to rest and when the watching machine's
// after-shot menu comes up (it offers only "Quit", and chooses nothing by itself), the watcher presses the space
// bar, Return and Escape; then it chooses "Quit" on purpose and leaves the question up for longer than six poll
// periods before it answers no. Meanwhile the host waits for it, its person having pressed Return in the flight
// and Left from then on: a key that moves no row stops the menu's countdown, which would otherwise take the shot
// within fifteen seconds of the program's clock, a few real seconds, and close the watcher's menu before a loaded
// machine pressed its keys. The host takes the shot once the watcher's question is up. The shot is then taken on both,
// and the next golfer's shot too: nobody lost anybody.
TEST_F(NetRoundProgramTest, TheWatcherPressesKeysAsTheShotFliesEndsAndOffersItsMenuAndTheRoundGoesOn) {
  const std::string watcher = Await("joiner flight") + kIdleKeys + Await("joiner rest") + kIdleKeys +
                              Await("joiner menu") + kIdleKeys +
                              "+500 press DOWN\n+300 press RETURN\n+100000 press ESCAPE\n" + Swings("joiner", 4);
  // The first shot's menu is held by a LEFT pressed each second of the program's clock from the flight on (its
  // 15 s countdown would take the shot before a loaded machine saw the menu) and taken at "host choose"; the later
  // ones as they come. Keys pressed in the flight are cleared there.
  std::string hostScript = Await("host swing 1") + kSwing + "+2000 press RETURN\n";
  for (int second = 0; second < 60; ++second) hostScript += "+1000 press LEFT\n";
  hostScript += Await("host choose") + "0 press RETURN\n";
  for (int n = 2; n <= 4; ++n) hostScript += Await("host swing " + std::to_string(n)) + kSwing + "+2000 press RETURN\n";
  ASSERT_NO_FATAL_FAILURE(StartLanRound(watcher, {}, {}, hostScript));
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
  EXPECT_EQ(WaitForLog(joiner, "Question asked: ").value_or("none"), "Are you sure you want to end the game?");
  // The host's menu still waits: its shot is taken while the watcher's question stands.
  EXPECT_EQ(LinesNow(host, "After-shot choice "), std::vector<std::string>{});
  Open("host choose");
  EXPECT_EQ(WaitForLog(joiner, "Question answered: ").value_or("none"), "Are you sure you want to end the game?: no");
  // The scripted swing's presses come on the real clock, so a loaded machine may send the ball out of bounds (or
  // into water): the shot is then played again (or dropped) with its penalty, as the host takes it, menu or none.
  // Whatever the host takes is taken on both, with the strokes it counts.
  const std::string taken = WaitForLog(host, "After-shot choice ").value_or("none");
  const std::string choice = taken.substr(0, taken.find(':'));
  const std::map<std::string, int> strokes = {{"Ok", 1}, {"Drop", 2}, {"Rehit", 2}};
  ASSERT_EQ(strokes.count(choice), 1u) << taken;
  EXPECT_EQ(taken, choice + ": " + host.golfer + " has " + std::to_string(strokes.at(choice)) + " on hole 1");
  EXPECT_EQ(WaitForLog(joiner, "After-shot choice ").value_or("none"), taken);
  // A menu the host showed came up on the row taken.
  for (const std::string& menu : RoundLines(host, "After-shot menu: ", "After-shot choice "))
    EXPECT_NE(menu.find("*" + choice), std::string::npos) << menu;
  // The next shot, whoever plays it, is taken on both machines.
  EXPECT_TRUE(LetTheSwingsThrough({"joiner", "host"}, [&] {
    return LinesNow(host, "After-shot choice ").size() >= 2 && LinesNow(joiner, "After-shot choice ").size() >= 2;
  }));
  EXPECT_EQ(LinesNow(host, "After-shot choice "), LinesNow(joiner, "After-shot choice "));
  // Nobody lost anybody. The host's step waited for the watcher's person at the question, and its person was told
  // whom it waited for; the watcher's, whose round waited for the host's choice, may have been told too.
  EXPECT_EQ(LinesNow(host, "Round message: Waiting for "), std::vector<std::string>{joiner.golfer + "..."});
  for (const auto& [m, other] : {std::pair{&host, &joiner}, std::pair{&joiner, &host}}) {
    for (const std::string& message : LinesNow(*m, "Round message: "))
      EXPECT_EQ(message, "Waiting for " + other->golfer + "...") << m->folder;
    EXPECT_EQ(LinesNow(*m, "Round card: "), std::vector<std::string>{}) << m->folder << ": the round ended";
  }
  for (int n = 1; n <= 4; ++n) Open("host swing " + std::to_string(n)), Open("joiner swing " + std::to_string(n));
  Open("host choose");
}

// Three golfers on a LAN; the third's machine stops (SIGSTOP: it stays connected but reads and answers nothing)
// in the first hole. The two others go on as the round's rules say and keep one card between them.
class NetRoundMemberStops : public NetRoundProgramTest {
 protected:
  static constexpr int kSwings = 16;  // a machine's swing gates: a hole played to the stroke limit takes 15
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

// When the stopped machine's golfer is to play: the two others, watching, hear nothing for six poll periods, say so,
// and go on without it: the same golfer plays each turn on both, and the hole ends with the same card, the stopped
// golfer's cell marked as left.
TEST_F(NetRoundMemberStops, AtItsTurnTheOthersGoOnWithoutItAndOneCard) {
  ASSERT_TRUE(
      LetTheSwingsThrough({"joiner", "", "host"}, [&] { return !LinesNow(stopped(), "Swing awaited: ").empty(); }));
  kill(stopped().pid, SIGSTOP);
  EXPECT_TRUE(LetTheSwingsThrough({"joiner", "", "host"}, [&] {
    return !LinesNow(host(), "Hole card: ").empty() && !LinesNow(joiner(), "Hole card: ").empty();
  }));
  for (const Machine* m : {&host(), &joiner()}) {
    EXPECT_EQ(WaitForLog(*m, "Round message: Communication with current player").value_or("none"), " has been lost.")
        << m->folder;
    EXPECT_EQ(WaitForLog(*m, "Round message: " + stopped().golfer + " has left").value_or("none"), " the game")
        << m->folder;
    EXPECT_EQ(LinesNow(*m, "Round card: "), std::vector<std::string>{}) << m->folder << ": the round ended";
  }
  const std::vector<std::string> card = LinesNow(host(), "Hole card: ");
  ASSERT_FALSE(card.empty());
  EXPECT_EQ(card[0].substr(card[0].rfind(';')), "; " + stopped().golfer + " left");
  EXPECT_EQ(LinesNow(joiner(), "Hole card: "), card);
  EXPECT_EQ(Turns(host()), Turns(joiner()));
  EXPECT_EQ(LinesNow(host(), "After-shot choice "), LinesNow(joiner(), "After-shot choice "));
}

// When another golfer is to play (the second golfer's tee shot; the stopped machine's golfer is next off the tee):
// that golfer's machine drops the stopped one after thirty handshake periods and tells the host, and the hole goes
// on without it on both: the same golfer plays each turn on both, and the hole ends with the same card.
TEST_F(NetRoundMemberStops, AtAnothersTurnTheRoundGoesOnWithoutItAndOneCard) {
  ASSERT_TRUE(LetTheSwingsThrough({"joiner", "joiner2", "host"},
                                  [&] { return !LinesNow(joiner(), "Swing awaited: ").empty(); }));
  kill(stopped().pid, SIGSTOP);
  EXPECT_TRUE(LetTheSwingsThrough({"joiner", "", "host"}, [&] {
    return !LinesNow(host(), "Hole card: ").empty() && !LinesNow(joiner(), "Hole card: ").empty();
  }));
  for (const Machine* m : {&host(), &joiner()})
    EXPECT_EQ(WaitForLog(*m, "Round message: " + stopped().golfer + " has left").value_or("none"), " the game")
        << m->folder;
  const std::vector<std::string> card = LinesNow(host(), "Hole card: ");
  ASSERT_FALSE(card.empty());
  EXPECT_EQ(card[0].substr(card[0].rfind(';')), "; " + stopped().golfer + " left");
  EXPECT_EQ(LinesNow(joiner(), "Hole card: "), card);
  EXPECT_EQ(Turns(host()), Turns(joiner()));
  EXPECT_EQ(LinesNow(host(), "After-shot choice "), LinesNow(joiner(), "After-shot choice "));
}

// What a match hole came to, from the machines' logs: each golfer's strokes (the last choice's count), whether the
// golfer holed out (the other machine saw the ball in the cup, or a tap-in was chosen) and who conceded (slot, or
// -1).
struct MatchHole {
  // The stroke that reaches this count picks the ball up: the golfer's hole is over, its strokes standing.
  static constexpr int kStrokeLimit = 15;
  int strokes[2] = {0, 0};
  bool holed[2] = {false, false};
  int conceded = -1;
  bool Over(int slot) const { return holed[slot] || strokes[slot] >= kStrokeLimit; }
};
// The side that won a match hole (0, 1), or -1 when it was halved: a concession gives it to the other side; else a
// golfer whose hole is over (holed out or picked up at the stroke limit) beats one still playing (the hole ends
// once it is decided), and of two whose holes are over the fewer strokes win.
int Winner(const MatchHole& h) {
  if (h.conceded >= 0) return 1 - h.conceded;
  if (h.Over(0) != h.Over(1)) return h.Over(0) ? 0 : 1;
  return h.strokes[0] == h.strokes[1] ? -1 : h.strokes[0] < h.strokes[1] ? 0 : 1;
}

// Whole rounds on an installation of the nine short holes a front nine is played on, each to the round's own end.
// Each machine's person is played from the test through the machine's input pipe, as its log tells what is on its
// screen: a swing when its golfer is asked for one, with Down pressed while the ball flies (with fast play a network
// golfer's own after-shot menu stays up only when a key was pressed in the flight); at its own menu Tap-in when it
// is offered, Concede on the holes it concedes, else the row the menu comes up on; Space, Return and Escape while the
// other's ball flies; Return at a card page; yes to its own concession's question; Escape at a decided match's last
// standing. A shot taken without its menu (a mishit ball at rest before the flight's key, on a loaded machine) only
// moves that person's choice to its next menu: what is expected is computed from what each machine logged.
class NetRoundToTheEnd : public NetRoundProgramTest {
 protected:
  static void SetUpTestSuite() {
    InstallationHoles() = 9;
    InstallationShortHoles() = true;
  }
  static constexpr int kHoles = 9;

  // The host waits for a call; the caller dials it through its screens, the host answers, and both start the game of
  // `mode` on the front nine, the host's golfer in slot 0 and the caller's in slot 1.
  void CallAnsweredAndRoundStarted(const std::vector<ScreenClick>& caller, int mode) {
    ASSERT_TRUE(WaitForLog(machines_[1], "Modem waiting for a call").has_value());
    ASSERT_NO_FATAL_FAILURE(PassScreenGates(machines_[0], "caller", caller));
    EXPECT_TRUE(WaitForLog(machines_[1], "Modem call answered").has_value());
    const std::string game = "mode " + std::to_string(mode) + " on SEDGEFEN, 9 holes from hole 1, golfers " +
                             machines_[1].golfer + ", " + machines_[0].golfer + "; slot ";
    EXPECT_EQ(WaitForLog(machines_[1], "Net round started: ").value_or("none"), game + "0 plays here");
    EXPECT_EQ(WaitForLog(machines_[0], "Net round started: ").value_or("none"), game + "1 plays here");
  }
  struct Person {
    std::string name;
    int concedeFrom = 0;  // the first hole this person concedes at its menu (0: none)
    size_t swingsHeld = 0;  // the first swings asked for that the test swings itself
    size_t read = 0;      // the log lines answered
    int hole = 0;
    std::string slot;  // "slot S", once the round has started
    size_t swings = 0, flights = 0;
    std::chrono::steady_clock::time_point swungAt{};
  };
  // The lines of a machine's log as they stand, without their dates.
  static std::vector<std::string> LogLines(const Machine& m) {
    std::vector<std::string> lines;
    std::ifstream log(m.folder / "ZQLog.Log");
    for (std::string line; std::getline(log, line);) lines.push_back(line.substr(0, line.find(":  Date:")));
    return lines;
  }
  static bool Starts(const std::string& line, const std::string& start) { return line.rfind(start, 0) == 0; }
  // A swing; Down pressed four times from just after the presses that made it (which the swing's end clears) to
  // the end of a short flight.
  static std::string PipeSwing(int after = 0) {
    std::string keys;
    for (const auto& [at, key] : std::vector<std::pair<int, const char*>>{{1500, "SPACE 30"},
                                                                         {2850, "SPACE 30"},
                                                                         {3700, "SPACE 30"},
                                                                         {4500, "DOWN"},
                                                                         {5000, "DOWN"},
                                                                         {5500, "DOWN"},
                                                                         {6000, "DOWN"}})
      keys += std::to_string(after + at) + " press " + key + "\n";
    return keys;
  }
  // The keys that take the row `target` of a menu of `rows` rows: Left first (it moves no row and holds the menu's
  // countdown), then, once any Down of the flight has come, Up to the first row and Down to the target.
  static std::string MenuKeys(size_t rows, size_t target) {
    std::string keys = "0 press LEFT\n";
    int at = 2500;
    for (size_t i = 0; i < rows + target; ++i, at += 250)
      keys += std::to_string(at) + (i < rows ? " press UP\n" : " press DOWN\n");
    return keys + std::to_string(at + 250) + " press RETURN\n";
  }
  // What the person at a machine does about one line of its log.
  void Answer(Person& p, const std::string& line) {
    int slot = 0, hole = 0;
    if (std::sscanf(line.c_str(), "Golfer to play: slot %d on hole %d", &slot, &hole) == 2) p.hole = hole;
    if (Starts(line, "Net round started: ")) p.slot = "slot " + line.substr(line.rfind("slot ") + 5, 1);
    if (Starts(line, "Swing awaited: " + p.slot + " ")) {
      ++p.swings, p.swungAt = std::chrono::steady_clock::now();
      if (p.swings > p.swingsHeld) Say(p.name, PipeSwing());
    } else if (Starts(line, "Shot in flight: ")) {
      // Down again as the ball is seen flying: on a machine stopped now and then, the swing's own may all have
      // come before its end cleared them.
      if (Starts(line, "Shot in flight: " + p.slot + " ")) ++p.flights, Say(p.name, "0 press DOWN\n");
      else Say(p.name, "0 press SPACE\n200 press RETURN\n400 press ESCAPE\n");
    } else if (Starts(line, "After-shot menu: ") && line != "After-shot menu: Quit") {
      std::vector<std::string> rows;
      size_t current = 0;
      std::istringstream list(line.substr(17));
      for (std::string row; std::getline(list, row, ',');) {
        row.erase(0, row.find_first_not_of(' '));
        if (!row.empty() && row[0] == '*') current = rows.size(), row.erase(0, 1);
        rows.push_back(row);
      }
      // The row's place, or the number of rows when the menu lacks it.
      const auto at = [&](const std::string& text) {
        return static_cast<size_t>(std::find(rows.begin(), rows.end(), text) - rows.begin());
      };
      size_t target = current;
      if (p.concedeFrom && p.hole >= p.concedeFrom && at("Concede") < rows.size()) target = at("Concede");
      else if (at("Tap-in") < rows.size()) target = at("Tap-in");
      Say(p.name, MenuKeys(rows.size(), target));
    } else if (line == "Score card page shown") {
      Say(p.name, "500 press RETURN\n");
    } else if (line == "Question asked: Are you sure you want to concede?") {
      Say(p.name, "300 press RETURN\n");
    } else if (Starts(line, "Match status shown: ") &&
               (line.find(" wins the match ") != std::string::npos || Starts(line, "Match status shown: Match is tied."))) {
      Say(p.name, "500 press ESCAPE\n");
    }
  }
  // A swing asked for that brought no shot within half a minute (its presses fell before the swing took them, or went
  // to a notice that came up over it) is swung again, as a person would.
  void SwingAgainIfNoShot(Person& p) {
    if (p.swings > p.flights && std::chrono::steady_clock::now() - p.swungAt > std::chrono::seconds(30)) {
      p.swungAt = std::chrono::steady_clock::now();
      Say(p.name, PipeSwing());
    }
  }
  // Plays the machines' people until each machine's round has ended (within `seconds`), swinging again where a swing
  // brought no shot. `seconds` of the time the machine did not keep the programs waiting: a loaded machine may take
  // three times as long (the test's own limit allows for it).
  bool PlayThrough(std::vector<Person>& people, int seconds) {
    LoadLimit limit(seconds * 1000, Pids(), seconds * 3000);
    for (;;) {
      bool ended = true;
      for (size_t i = 0; i < people.size(); ++i) {
        const Machine& m = machines_[i];
        Person& p = people[i];
        const std::vector<std::string> lines = LogLines(m);
        for (; p.read < lines.size(); ++p.read) Answer(p, lines[p.read]);
        if (std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return Starts(l, "Round ended: "); }) !=
            lines.end())
          continue;
        ended = false;
        if (Ended(m)) return false;
        SwingAgainIfNoShot(p);
      }
      if (ended) return true;
      if (limit.Expired()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  }

  // The machines come in their golfers' slots' order: a choice naming another golfer than the one whose turn it
  // was fails.
  static std::map<int, MatchHole> Holes(const std::vector<const Machine*>& machines) {
    std::map<int, MatchHole> holes;
    for (const Machine* m : machines) {
      int slot = 0, hole = 0;
      for (const std::string& line : LogLines(*m)) {
        int s = 0, h = 0;
        unsigned n = 0;
        char choice[32] = {}, golfer[16] = {};
        if (std::sscanf(line.c_str(), "Golfer to play: slot %d on hole %d", &s, &h) == 2) {
          slot = s, hole = h;
        } else if (line == "Lie of a shot from elsewhere: Cup" && slot >= 0 && slot < 2) {
          holes[hole].holed[slot] = true;
        } else if (std::sscanf(line.c_str(), "After-shot choice %31[^:]: %15s has %u on hole %d", choice, golfer, &n,
                               &h) == 4 &&
                   slot >= 0 && slot < 2) {
          EXPECT_EQ(golfer, machines[static_cast<size_t>(slot)]->golfer) << m->folder << ": " << line;
          MatchHole& r = holes[h];
          r.strokes[slot] = static_cast<int>(n);
          if (std::string(choice) == "Tap-in") r.holed[slot] = true;
          if (std::string(choice) == "Concede") r.conceded = slot;
        }
      }
    }
    return holes;
  }
  // Each shot of a machine's own golfer: its hole, the rows of the after-shot menu it came to (none when the shot
  // was taken without one) and the choice taken.
  struct OwnShot {
    int hole = 0;
    std::string menu;
    std::string choice;
    bool Offers(const std::string& row) const { return menu.find(row) != std::string::npos; }
  };
  static std::vector<OwnShot> OwnShots(const Machine& m) {
    std::vector<OwnShot> shots;
    std::string mine = "none";
    bool open = false;
    for (const std::string& line : LogLines(m)) {
      int h = 0;
      if (Starts(line, "Net round started: ")) mine = "slot " + line.substr(line.rfind("slot ") + 5, 1) + " ";
      if (Starts(line, "Shot in flight: " + mine) && std::sscanf(line.c_str() + 16 + mine.size(), "on hole %d", &h) == 1)
        shots.push_back({.hole = h}), open = true;
      else if (open && Starts(line, "After-shot menu: ")) shots.back().menu = line.substr(17);
      else if (open && Starts(line, "After-shot choice ")) shots.back().choice = line.substr(18, line.find(':') - 18), open = false;
    }
    return shots;
  }
  // A tap-in offered was taken, unless the person conceded the hole there instead.
  static void ExpectTapInsTaken(const Machine& m) {
    for (const OwnShot& s : OwnShots(m))
      if (s.Offers("Tap-in") && s.choice != "Concede") EXPECT_EQ(s.choice, "Tap-in") << m.folder << ": " << s.menu;
  }
  // Each machine's golfer file was written when its round ended: not before its last hole's card.
  void ExpectGolferFilesWrittenAtTheEnd() {
    for (const Machine& m : machines_) {
      std::time_t card = 0;
      std::ifstream log(m.folder / "ZQLog.Log");
      for (std::string line; std::getline(log, line);) {
        std::tm t{};
        if (Starts(line, "Hole card: ") && line.find(":  Date: ") != std::string::npos &&
            strptime(line.c_str() + line.find(":  Date: ") + 9, "%m/%d/%y  Time: %H:%M:%S", &t)) {
          t.tm_isdst = -1;
          card = std::mktime(&t);
        }
      }
      struct stat file {};
      ASSERT_EQ(stat(m.GolferFile().c_str(), &file), 0) << m.folder;
      EXPECT_NE(card, 0) << m.folder;
      EXPECT_GE(file.st_mtime, card) << m.folder << ": the golfer file was not written at the round's end";
    }
  }

  // A match of the front nine (the caller or joiner first, the host last) played to its end: the first
  // `playedOut` holes played out on strokes, the joiner's person conceding each hole after those at its first menu
  // there. The hole cards, the standings after each hole, the decided result and the round's card are what the
  // holes came to, the same on both; each machine ends at the main menu with its golfer file written then.
  void PlayAMatch(int playedOut) {
    const Machine& joiner = machines_[0];
    const Machine& host = machines_[1];
    std::vector<Person> people{{.name = joiner.folder.filename().string(), .concedeFrom = playedOut + 1},
                               {.name = host.folder.filename().string()}};
    EXPECT_TRUE(PlayThrough(people, 900));
    const std::map<int, MatchHole> holes = Holes({&host, &joiner});
    std::vector<std::string> cards, standings;
    std::string card[2];
    int lead = 0, played = 0;
    for (int h = 1; h <= kHoles; ++h) {
      const bool over = played > 0 && (std::abs(lead) > kHoles - played || played == kHoles);
      std::string cell[2] = {"-", "-"};
      if (!over) {
        ASSERT_EQ(holes.count(h), 1u) << "hole " << h << " was not played";
        const MatchHole& r = holes.at(h);
        if (h <= playedOut) {
          EXPECT_EQ(r.conceded, -1) << "hole " << h << " was conceded";
          EXPECT_TRUE(r.Over(0) || r.Over(1)) << "hole " << h << " was not played out";
        }
        const int won = Winner(r);
        if (won >= 0) cell[won] = "^", lead += won == 0 ? 1 : -1;
        ++played;
        cards.push_back("hole " + std::to_string(h) + ": " + host.golfer + " " + cell[0] + "; " + joiner.golfer + " " +
                        cell[1]);
        const int left = kHoles - played;
        const bool decided = std::abs(lead) > left || left == 0;
        const std::string rest = "with " + std::to_string(left) + " hole(s) to play.";
        const std::string& leader = lead > 0 ? host.golfer : joiner.golfer;
        standings.push_back(decided ? (lead == 0 ? "Match is tied."
                                                 : leader + " wins the match by " + std::to_string(std::abs(lead)) +
                                                       " hole(s), " + rest)
                                    : lead == 0 ? "Match is all square, " + rest
                                                : leader + " " + std::to_string(std::abs(lead)) + "-up, " + rest);
      } else {
        EXPECT_EQ(holes.count(h), 0u) << "hole " << h << " was played after the match was decided";
      }
      for (int s = 0; s < 2; ++s) card[s] += " " + cell[s];
    }
    const std::string roundCard = host.golfer + card[0] + "; " + joiner.golfer + card[1];
    for (const Machine* m : {&host, &joiner}) {
      SCOPED_TRACE(m->folder.string());
      EXPECT_EQ(LinesNow(*m, "Hole card: "), cards);
      // Each hole's standing; the decided one is shown on both, however late one machine reads it.
      EXPECT_EQ(LinesNow(*m, "Match status shown: "), standings);
      EXPECT_EQ(WaitForLog(*m, "Round card: ").value_or("none"), roundCard);
      EXPECT_EQ(WaitForLog(*m, "Round ended: ").value_or("none"), "back to the main menu");
      for (const std::string& message : LinesNow(*m, "Round message: "))
        EXPECT_TRUE(message.find("left") == std::string::npos && message.find("lost") == std::string::npos) << message;
      // Nobody left: the menu tells nothing.
      EXPECT_EQ(LinesNow(*m, "Round end told: "), std::vector<std::string>{});
    }
    EXPECT_EQ(LinesNow(joiner, "Scores shown: "), LinesNow(host, "Scores shown: "));
    for (const Machine* m : {&host, &joiner}) ExpectPanelAtEachCardAsAtTheNextTee(*m);
    EXPECT_EQ(LinesNow(joiner, "After-shot choice "), LinesNow(host, "After-shot choice "));
    // The joiner's person conceded each hole after those played out at its first menu there that offered it; a hole
    // none of whose menus offered it (its shots taken without one) went on to its end on strokes.
    std::map<int, int> offered;
    size_t withoutMenu = 0;
    for (const OwnShot& s : OwnShots(joiner)) {
      withoutMenu += s.menu.empty();
      if (s.hole > playedOut && s.Offers("Concede") && !offered[s.hole]++)
        EXPECT_EQ(s.choice, "Concede") << "hole " << s.hole << ": " << s.menu;
    }
    for (const Machine* m : {&host, &joiner}) ExpectTapInsTaken(*m);
    size_t conceded = 0;
    for (const auto& [h, r] : holes) {
      conceded += r.conceded == 1;
      EXPECT_EQ(r.conceded, h > playedOut && offered[h] ? 1 : -1) << "hole " << h;
    }
    // Each concession was asked on the joiner's machine and told on the host's, not on the joiner's.
    EXPECT_EQ(LinesNow(joiner, "Question answered: "),
              std::vector<std::string>(conceded, "Are you sure you want to concede?: yes"));
    EXPECT_EQ(LinesNow(host, "Question answered: "), std::vector<std::string>{});
    EXPECT_EQ(LinesNow(host, "Round message: " + joiner.golfer + " has conceded"), std::vector<std::string>(conceded, "."));
    for (const Machine* m : {&host, &joiner})
      EXPECT_EQ(LinesNow(joiner, "Round message: " + m->golfer + " has conceded"), std::vector<std::string>{});
    ExpectGolferFilesWrittenAtTheEnd();
    std::cout << "Match: " << roundCard << "; hole 1 strokes " << holes.at(1).strokes[0] << "-"
              << holes.at(1).strokes[1] << "; the joiner's shots taken without a menu: " << withoutMenu << "\n";
  }
};

// Two people play stroke play on a LAN through the front nine to the round's end, each pressing keys at any time
// (at the other's flight and after-shot menu too). At the host's first turn its person tries to save the game from
// the settings bar: a network game is not saved. Both machines show the last card and the round's card pages and
// end at the main menu with one card, each golfer file written then.
TEST_F(NetRoundToTheEnd, TwoPeoplePlayStrokePlayOnALanToTheRoundsEnd) {
  const std::string joinerPipe = FollowPipe("joiner"), hostPipe = FollowPipe("host");
  ASSERT_FALSE(joinerPipe.empty() || hostPipe.empty());
  ASSERT_NO_FATAL_FAILURE(StartLanRound(joinerPipe, {}, {}, hostPipe));
  const Machine& host = machines_[1];
  const auto savedBefore = SavedGames(host);
  // The settings bar's toggle and its "Save Game" button (stroke play), then Return for the notice, and the swing
  // asked for meanwhile after it.
  ASSERT_EQ(WaitForLog(host, "Swing awaited: ").value_or("none"), "slot 0 on hole 1");
  Say("host", "1000 click 400 579\n2500 click 205 579\n");
  EXPECT_EQ(WaitForLog(host, "This game cannot be saved").value_or("none"), ". Game Not Saved");
  Say("host", "1500 press RETURN\n" + PipeSwing(3000));
  std::vector<Person> people{{.name = "joiner"}, {.name = "host", .swingsHeld = 1}};
  EXPECT_TRUE(PlayThrough(people, 1300));
  ExpectOneCardOnBoth(kHoles);
  for (const Machine& m : machines_) {
    EXPECT_EQ(WaitForLog(m, "Round ended: ").value_or("none"), "back to the main menu") << m.folder;
    // Each hole's card page, and the round's own at its end.
    EXPECT_GT(LinesNow(m, "Score card page shown").size(), static_cast<size_t>(kHoles)) << m.folder;
  }
  for (const Machine& m : machines_) ExpectTapInsTaken(m);
  ExpectGolferFilesWrittenAtTheEnd();
  EXPECT_TRUE(SavedGames(host) == savedBefore) << "a network game was saved";
  EndBySignal();
}

// A match on a LAN: the first hole played out by both golfers and won or halved on strokes, then the joiner's
// person concedes each hole at its first menu there until the match is decided.
TEST_F(NetRoundToTheEnd, AMatchHoleDecidedOnStrokesThenConcededHoleByHoleEndsWhenDecidedWithOneCardOnBoth) {
  const GameType match{7, "Match play front 9", "mode 7 on SEDGEFEN, 9 holes from hole 1"};
  const std::string joinerPipe = FollowPipe("joiner"), hostPipe = FollowPipe("host");
  ASSERT_FALSE(joinerPipe.empty() || hostPipe.empty());
  ASSERT_NO_FATAL_FAILURE(StartLanGroup({joinerPipe}, hostPipe, match));
  PlayAMatch(1);
  EndBySignal();
}

// A match on a LAN whose joining machine leaves it early: a match needs two golfers, so the host's round ends there,
// and back at the main menu its person is told why, once, in a box that waits to be read. The machine dies (SIGKILL)
// at the host's first swing, or its person ends the game from the after-shot menu of the host's first shot.
enum class Leaves { kDies, kQuits };
class AMatchWhoseOtherMachine : public NetRoundToTheEnd, public ::testing::WithParamInterface<Leaves> {};

TEST_P(AMatchWhoseOtherMachine, LeavesEndsTheRoundAndTheHostIsToldWhyAtTheMenu) {
  const GameType match{7, "Match play front 9", "mode 7 on SEDGEFEN, 9 holes from hole 1"};
  const std::string joinerPipe = FollowPipe("joiner"), hostPipe = FollowPipe("host");
  ASSERT_FALSE(joinerPipe.empty() || hostPipe.empty());
  ASSERT_NO_FATAL_FAILURE(StartLanGroup({joinerPipe}, hostPipe, match));
  Machine& joiner = machines_[0];
  const Machine& host = machines_[1];
  ASSERT_EQ(WaitForLog(host, "Swing awaited: ").value_or("none"), "slot 0 on hole 1");
  if (GetParam() == Leaves::kDies) {
    KillSpawned(joiner.pid);
  } else {
    Say("host", PipeSwing(1000));
    ASSERT_EQ(WaitForLog(joiner, "After-shot menu: ").value_or("none"), "Quit");
    Say("joiner", "+500 press DOWN\n+300 press RETURN\n");
    ASSERT_EQ(WaitForLog(joiner, "Question asked: ").value_or("none"), "Are you sure you want to end the game?");
    Say("joiner", "+500 press RETURN\n");
    EXPECT_EQ(WaitForLog(joiner, "Round ended: ").value_or("none"), "back to the main menu");
  }
  // Either way the joiner's golfer left at the first hole, never played there.
  const std::string card = WaitForLog(host, "Round card: ").value_or("none");
  EXPECT_TRUE(std::regex_match(
      card, std::regex(host.golfer + " [-0-9] - - - - - - - -; " + joiner.golfer + " left - - - - - - - -")))
      << card;
  EXPECT_EQ(WaitForLog(host, "Round ended: ").value_or("none"), "back to the main menu");
  EXPECT_EQ(WaitForLog(host, "Round end told: ").value_or("none"), joiner.golfer + " has left the game");
  Say("host", "1000 press RETURN\n");
  EXPECT_EQ(LinesNow(host, "Round end told: ").size(), 1u);
  // The person who quit knows why.
  if (GetParam() == Leaves::kQuits) EXPECT_EQ(LinesNow(joiner, "Round end told: "), std::vector<std::string>{});
  EndBySignal();
}

INSTANTIATE_TEST_SUITE_P(Ways, AMatchWhoseOtherMachine, ::testing::Values(Leaves::kDies, Leaves::kQuits),
                         [](const ::testing::TestParamInfo<Leaves>& info) {
                           return info.param == Leaves::kDies ? "Dies" : "Quits";
                         });

// The logs' reading of a match hole decides it as the program does. A loaded machine's mistimed swings may take a
// hole to the stroke limit: a golfer picked up there keeps the limit's strokes, which halve a hole holed in as many
// and beat a tap-in after the limit's stroke.
TEST(AMatchHoleReadFromTheLogs, IsWonHalvedOrConcededAsTheProgramDecidesIt) {
  const struct {
    MatchHole hole;
    int winner;
    const char* what;
  } cases[] = {
      {{.strokes = {4, 4}, .holed = {true, false}}, 0, "holed in four, the other at four still playing"},
      {{.strokes = {5, 4}, .holed = {true, true}}, 1, "both holed"},
      {{.strokes = {5, 5}, .holed = {true, true}}, -1, "both holed in five"},
      {{.strokes = {15, 15}, .holed = {true, false}}, -1, "holed in fifteen, the other picked up at fifteen"},
      {{.strokes = {15, 15}, .holed = {false, false}}, -1, "both picked up"},
      {{.strokes = {16, 15}, .holed = {true, false}}, 1, "a tap-in after the limit's stroke against one picked up"},
      {{.strokes = {14, 15}, .holed = {true, false}}, 0, "holed in fourteen, the other picked up at fifteen"},
      {{.strokes = {2, 6}, .conceded = 0}, 1, "conceded"},
  };
  for (const auto& c : cases) EXPECT_EQ(Winner(c.hole), c.winner) << c.what;
}

// The match over the telephone line: the host chooses it in its game dialog and answers under the demo phone
// book's first number, the other machine dials it, and the caller's person concedes every hole.
TEST_F(NetRoundToTheEnd, AMatchConcededHoleByHoleOverTheModemEndsWhenDecidedWithOneCardOnBoth) {
  ASSERT_NE(Installation()[0], '!') << Installation();
  const std::vector<std::string> args = {"/NOINTRO", "/NODEMO"};
  std::vector<ScreenClick> host = ModemHostClicks();
  const ScreenClick ok = host.back();
  host.pop_back();
  const std::vector<ScreenClick> caller = ModemCallerClicks();
  // The dialog's mode row stepped from "Stroke front 9" to "Match play front 9", each click once the last is taken,
  // on the row's value just after its start (the shortest value, "Shoot-Out", is passed on the way).
  constexpr int kClicksToMatch = 7;
  std::string chooseMatch = Await("host mode 0") + "1000 click 380 245\n";
  for (int i = 1; i < kClicksToMatch; ++i) chooseMatch += Await("host mode " + std::to_string(i)) + "400 click 380 245\n";
  chooseMatch += Await("host mode " + std::to_string(kClicksToMatch)) + "1000 click " + ok.point + "\n";
  const std::string callerPipe = FollowPipe("caller"), hostPipe = FollowPipe("host");
  ASSERT_FALSE(callerPipe.empty() || hostPipe.empty());
  Start("caller", 3, ClicksOnScreens("caller", caller) + callerPipe, 0, args, ModemLine());
  Start("host", 2, ClicksOnScreens("host", host) + chooseMatch + hostPipe, 0, args, ModemLine());
  ASSERT_NO_FATAL_FAILURE(PassScreenGates(machines_[1], "host", host));
  ASSERT_TRUE(WaitForLog(machines_[1], ok.shown).has_value());
  for (int i = 0; i < kClicksToMatch; ++i) {
    Open("host mode " + std::to_string(i));
    ASSERT_EQ(WaitForLogLines(machines_[1], "Modem game type chosen: ", static_cast<size_t>(i + 1)).size(),
              static_cast<size_t>(i + 1))
        << "click " << i + 1 << " on the mode was not taken";
  }
  EXPECT_EQ(LinesNow(machines_[1], "Modem game type chosen: ").back(), "Match play front 9");
  Open("host mode " + std::to_string(kClicksToMatch));
  ASSERT_NO_FATAL_FAILURE(CallAnsweredAndRoundStarted(caller, 7));
  PlayAMatch(0);
  EndBySignal();
}

// Stroke play's nine holes over the telephone line to the round's end: the host answers under the demo phone book's
// first number with the game its dialog offers first, the other machine dials it, and the two play the front nine
// through with one card, each pressing keys at any time.
TEST_F(NetRoundToTheEnd, TwoPeoplePlayStrokePlayOverTheModemToTheRoundsEnd) {
  ASSERT_NE(Installation()[0], '!') << Installation();
  const std::vector<std::string> args = {"/NOINTRO", "/NODEMO"};
  const std::vector<ScreenClick> host = ModemHostClicks(), caller = ModemCallerClicks();
  const std::string callerPipe = FollowPipe("caller"), hostPipe = FollowPipe("host");
  ASSERT_FALSE(callerPipe.empty() || hostPipe.empty());
  Start("caller", 3, ClicksOnScreens("caller", caller) + callerPipe, 0, args, ModemLine());
  Start("host", 2, ClicksOnScreens("host", host) + hostPipe, 0, args, ModemLine());
  ASSERT_NO_FATAL_FAILURE(PassScreenGates(machines_[1], "host", host));
  ASSERT_NO_FATAL_FAILURE(CallAnsweredAndRoundStarted(caller, 0));
  std::vector<Person> people{{.name = "caller"}, {.name = "host"}};
  EXPECT_TRUE(PlayThrough(people, 1300));
  ExpectOneCardOnBoth(kHoles);
  for (const Machine& m : machines_) {
    EXPECT_EQ(WaitForLog(m, "Round ended: ").value_or("none"), "back to the main menu") << m.folder;
    EXPECT_GT(LinesNow(m, "Score card page shown").size(), static_cast<size_t>(kHoles)) << m.folder;
    ExpectTapInsTaken(m);
  }
  ExpectGolferFilesWrittenAtTheEnd();
  EndBySignal();
}

// The joiner's installation lacks the course's first hole. When it is to be loaded the joiner tells the host at
// once, before its notice waits for its person: the host hears that the joiner's golfer has left while the notice
// is still up, and plays on alone to the course's end, as stroke play goes on with one golfer. The joiner loads the
// hole once, though the host sends its load step again meanwhile, and shows one notice; once it is read, its round
// ends back at the main menu. Neither machine starts a round of its own after the network's.
TEST_F(NetRoundProgramTest, WhenTheJoinerCannotLoadAHoleItsRoundEndsAndTheHostPlaysOnAlone) {
  constexpr int kSteps = 200;
  beforeStart_ = [](const std::string& name, const std::filesystem::path& folder) {
    if (name == "joiner") ASSERT_TRUE(std::filesystem::remove(folder / "DATA" / "COURSES" / "SEDGEFEN" / "HOLE01.viv"));
  };
  // The joiner's person reads the notice only once the host has been told, and has nothing else to press.
  ASSERT_NO_FATAL_FAILURE(StartLanRound(Await("joiner notice") + "0 press RETURN\n", {}, {}, Steps("host", kSteps)));
  const Machine& joiner = machines_[0];
  const Machine& host = machines_[1];
  ASSERT_TRUE(WaitForLog(joiner, "The hole file ").has_value());
  EXPECT_EQ(WaitForLog(host, "Round message: ").value_or("none"), joiner.golfer + " has left the game");
  // The host's load step, sent again every three seconds while it waited, has come meanwhile.
  LoadLimit settle(15000, Pids());
  while (!settle.Expired()) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(LinesNow(joiner, "Round card: "), std::vector<std::string>{}) << "the notice was not waited for";
  Open("joiner notice");
  EXPECT_EQ(WaitForLog(joiner, "Round ended: ").value_or("none"), "back to the main menu");
  EXPECT_EQ(LinesNow(joiner, "Hole not loaded ").size(), 1u);
  EXPECT_EQ(LinesNow(joiner, "The hole file ").size(), 1u);
  // Its golfer left at the first hole, as the host's card has it too.
  const std::string joinerLeft = joiner.golfer + " left - - - - - - - -";
  EXPECT_EQ(WaitForLog(joiner, "Round card: ").value_or("none"), host.golfer + " - - - - - - - - -; " + joinerLeft);
  EXPECT_TRUE(PlayToTheEnd({"", "host"}, 900));
  // The host's golfer has a score on each of the course's holes, the joiner's on none, marked as left at the first.
  const std::string card = WaitForLog(host, "Round card: ").value_or("none");
  EXPECT_TRUE(std::regex_match(card, std::regex(host.golfer + " [0-9]+ [0-9]+ [0-9]+ - - - - - -; " + joinerLeft)))
      << card;
  EXPECT_EQ(WaitForLog(host, "Round ended: ").value_or("none"), "back to the main menu");
  for (const Machine* m : {&host, &joiner}) {
    EXPECT_EQ(LinesNow(*m, "Round started: "), std::vector<std::string>{}) << m->folder;
    for (const std::string& message : LinesNow(*m, "Round message: "))
      EXPECT_EQ(message.find("lost"), std::string::npos) << m->folder << ": " << message;
  }
  EndBySignal();
}

// One machine of a two-machine stroke round meets a fault at a moment of a shot or of a hole's end; the person at
// each machine plays on, pressing keys at random while the other plays. The machine left goes on at once with a
// notice, its card marking where the other left; one stopped past the handshake's patience comes back to learn that
// it left the game; one stopped for less goes on with the other as if nothing had happened.
enum class Fault { kKilled, kStoppedLong, kStoppedShort, kClosed };
enum class Moment { kAiming, kSwing, kFlight, kMenu, kResults, kBetweenHoles };
struct FaultCase {
  bool modem;
  bool host;  // the host (or the machine answering the call) meets the fault, else the joiner (or caller)
  Fault fault;
  Moment moment;
};
std::string CaseName(const FaultCase& c) {
  static const char* const faults[] = {"Killed", "StoppedPastTheLimit", "StoppedUnderTheLimit", "WindowClosed"};
  static const char* const moments[] = {"Aiming", "InItsSwing", "InItsFlight", "AtTheAfterShotMenu",
                                        "AtTheHolesResults", "BetweenHoles"};
  return std::string(c.modem ? "Modem" : "Lan") + (c.host ? "Host" : "Joiner") + faults[static_cast<int>(c.fault)] +
         moments[static_cast<int>(c.moment)];
}
// Each fault, each moment, each machine and each link at least once: the rows a CI run can afford.
// NETROUND_EVERY_FAULT=1 gives every combination.
std::vector<FaultCase> FaultCases() {
  std::vector<FaultCase> cases;
  if (std::getenv("NETROUND_EVERY_FAULT")) {
    for (bool modem : {false, true})
      for (bool host : {false, true})
        for (int f = 0; f < 4; ++f)
          for (int m = 0; m < 6; ++m) cases.push_back({modem, host, static_cast<Fault>(f), static_cast<Moment>(m)});
    return cases;
  }
  return {
      {false, false, Fault::kKilled, Moment::kMenu},
      {false, true, Fault::kKilled, Moment::kFlight},
      {false, false, Fault::kStoppedLong, Moment::kAiming},
      {false, true, Fault::kStoppedShort, Moment::kSwing},
      {false, false, Fault::kClosed, Moment::kResults},
      {false, false, Fault::kKilled, Moment::kBetweenHoles},
      {true, true, Fault::kStoppedLong, Moment::kBetweenHoles},
      {true, false, Fault::kClosed, Moment::kFlight},
  };
}

class ARoundWhoseMachine : public NetRoundToTheEnd, public ::testing::WithParamInterface<FaultCase> {
 protected:
  // The watcher's keys: none of them reaches the "Quit" row of its after-shot menu (Down would), which would ask a
  // question that holds the round.
  std::string RandomKeys() {
    static const char* const keys[] = {"SPACE", "RETURN", "ESCAPE", "LEFT", "RIGHT", "UP"};
    std::string lines;
    int at = 0;
    for (int n = 1 + static_cast<int>(random_() % 3); n > 0; --n) {
      at += 100 + static_cast<int>(random_() % 600);
      lines += std::to_string(at) + " press " + keys[random_() % 6] + "\n";
    }
    return lines;
  }
  // The moment's line in the faulty machine's log: its own first shot, or the first hole's end.
  static bool AtTheMoment(const Person& p, const std::string& line, Moment moment) {
    switch (moment) {
      case Moment::kAiming:
      case Moment::kSwing: return Starts(line, "Swing awaited: " + p.slot + " ");
      case Moment::kFlight: return Starts(line, "Shot in flight: " + p.slot + " ");
      case Moment::kMenu: return Starts(line, "After-shot menu: ") && line != "After-shot menu: Quit";
      case Moment::kResults:
      case Moment::kBetweenHoles: return line == "Score card page shown";
    }
    return false;
  }
  // A round card's rows, "NAME cell cell ...; NAME cell ...", each split into its name and cells.
  static std::vector<std::vector<std::string>> CardRows(const std::string& card) {
    std::istringstream golfers(card);
    std::vector<std::vector<std::string>> rows;
    for (std::string golfer; std::getline(golfers, golfer, ';');) {
      std::istringstream cells(golfer);
      rows.emplace_back(std::istream_iterator<std::string>(cells), std::istream_iterator<std::string>());
    }
    return rows;
  }
  // The hole (from 1) that a golfer's row of a round card marks as left, 0 where it marks none.
  static size_t HoleLeft(const std::string& card, size_t slot) {
    const std::vector<std::vector<std::string>> rows = CardRows(card);
    if (rows.size() <= slot) return 0;
    const auto at = std::find(rows[slot].begin(), rows[slot].end(), "left");
    return at == rows[slot].end() ? 0 : static_cast<size_t>(at - rows[slot].begin());  // the name comes first
  }
  std::mt19937 random_{static_cast<uint32_t>(std::time(nullptr))};
};

TEST_P(ARoundWhoseMachine, MeetsAFaultAndTheOtherGoesOnWithANoticeAndOneCard) {
  const FaultCase c = GetParam();
  const std::vector<std::string> args = {"/NOINTRO", "/NODEMO"};
  const std::string other = c.modem ? "caller" : "joiner";
  const std::string otherPipe = FollowPipe(other), hostPipe = FollowPipe("host");
  ASSERT_FALSE(otherPipe.empty() || hostPipe.empty());
  if (c.modem) {
    const std::vector<ScreenClick> host = ModemHostClicks(), caller = ModemCallerClicks();
    Start("caller", 3, ClicksOnScreens("caller", caller) + otherPipe, 0, args, ModemLine());
    Start("host", 2, ClicksOnScreens("host", host) + hostPipe, 0, args, ModemLine());
    ASSERT_NO_FATAL_FAILURE(PassScreenGates(machines_[1], "host", host));
    ASSERT_NO_FATAL_FAILURE(CallAnsweredAndRoundStarted(caller, 0));
  } else {
    ASSERT_NO_FATAL_FAILURE(StartLanRound(otherPipe, {}, {}, hostPipe));
  }
  const size_t faulty = c.host ? 1 : 0, survivor = 1 - faulty;
  std::vector<Person> people{{.name = other}, {.name = "host"}};
  Machine& victim = machines_[faulty];
  const Machine& left = machines_[survivor];
  bool done = false, stopped = false;
  std::chrono::steady_clock::time_point stoppedAt{};
  std::cout << "Row " << CaseName(c) << ", fault at " << people[faulty].name << "\n";
  LoadLimit limit(300 * 1000, Pids(), 900 * 1000);
  auto fault = [&] {
    switch (c.fault) {
      case Fault::kKilled: KillSpawned(victim.pid); break;
      case Fault::kStoppedLong:
      case Fault::kStoppedShort:
        kill(victim.pid, SIGSTOP);
        stopped = true, stoppedAt = std::chrono::steady_clock::now();
        break;
      case Fault::kClosed: Say(people[faulty].name, "0 close\n"); break;
    }
  };
  // Plays both people until the fault has come and the machine left has played a shot of its own after it and the
  // hole it came in to its end (or its round has ended); a stopped machine goes on once the other has given it up,
  // or well before the handshake's patience ends.
  size_t shotsAfter = 0, cardsBefore = 0, flightsBefore = 0;
  for (;;) {
    ASSERT_FALSE(limit.Expired()) << CaseName(c) << ": the round stood still";
    for (size_t i = 0; i < 2; ++i) {
      Machine& m = machines_[i];
      Person& p = people[i];
      if (m.pid <= 0 || (stopped && i == faulty)) continue;
      const std::vector<std::string> lines = LogLines(m);
      for (; p.read < lines.size(); ++p.read) {
        const std::string& line = lines[p.read];
        if (!done && i == faulty && AtTheMoment(p, line, c.moment)) {
          done = true;
          // In the swing: its first press; between holes: the results read.
          if (c.moment == Moment::kSwing) Say(p.name, "1500 press SPACE 30\n");
          // The swing asked for is this person's to finish once the machine goes on (swung again if it brings no
          // shot): a machine stopped for a while resumes at it.
          if (Starts(line, "Swing awaited: " + p.slot + " ")) ++p.swings, p.swungAt = std::chrono::steady_clock::now();
          if (c.moment == Moment::kBetweenHoles) Say(p.name, "0 press RETURN\n");
          std::this_thread::sleep_for(std::chrono::milliseconds(c.moment == Moment::kSwing          ? 800
                                                                : c.moment == Moment::kBetweenHoles ? 1500
                                                                                                    : 300));
          flightsBefore = people[survivor].flights;
          cardsBefore = LinesNow(left, "Hole card: ").size();
          fault();
          ++p.read;
          break;
        }
        Answer(p, line);
        // The watcher's person presses what comes to hand while the other plays.
        if ((Starts(line, "Shot in flight: ") && !Starts(line, "Shot in flight: " + p.slot + " ")) ||
            line == "After-shot menu: Quit")
          Say(p.name, RandomKeys());
      }
      if ((i != faulty || !done) && Ended(m)) FAIL() << m.folder << " ended";
      if (i == survivor || c.fault == Fault::kStoppedShort) SwingAgainIfNoShot(p);
    }
    if (stopped) {
      const bool dropped = !LinesNow(left, "Round message: " + victim.golfer + " has left the game").empty() ||
                           !LinesNow(left, "Round ended: ").empty();
      const auto stoppedFor = std::chrono::steady_clock::now() - stoppedAt;
      if ((c.fault == Fault::kStoppedLong && dropped) ||
          (c.fault == Fault::kStoppedShort && stoppedFor > std::chrono::seconds(8))) {
        kill(victim.pid, SIGCONT);
        stopped = false;
      }
    }
    if (done && !stopped) {
      shotsAfter = people[survivor].flights - flightsBefore;
      bool holeOut = c.moment >= Moment::kResults || LinesNow(left, "Hole card: ").size() > cardsBefore;
      // A machine given up as a hole's results were up, or between holes, left at the next hole: the other plays
      // that one out too, so that its card is there to compare.
      if (c.fault == Fault::kStoppedLong && !c.modem) {
        const std::vector<std::string> own = LinesNow(victim, "Round card: ");
        holeOut = !own.empty() && LinesNow(left, "Hole card: ").size() >= HoleLeft(own[0], faulty == 1 ? 0 : 1);
      }
      if ((shotsAfter >= 1 && holeOut) || !LinesNow(left, "Round ended: ").empty()) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  const std::vector<std::string> cards = LinesNow(left, "Hole card: ");
  for (const std::string& card : cards) std::cout << "The other's " << card << "\n";
  // "hole H: Host a; Joiner b" with the leaver's cell "left" (the host's golfer plays slot 0, the other's slot 1).
  const size_t leaverSlot = faulty == 1 ? 0 : 1, otherSlot = 1 - leaverSlot;
  const std::string leftMark = leaverSlot == 0 ? ": " + victim.golfer + " left;" : "; " + victim.golfer + " left";
  if (c.fault == Fault::kStoppedShort) {
    for (const Machine* m : {&machines_[0], &machines_[1]})
      for (const std::string& message : LinesNow(*m, "Round message: "))
        EXPECT_TRUE(message.find("left") == std::string::npos && message.find("lost") == std::string::npos)
            << m->folder << ": " << message;
    // One card as far as both played.
    std::vector<std::string> a = LinesNow(machines_[0], "Hole card: "), b = cards;
    a.resize(std::min(a.size(), b.size())), b.resize(a.size());
    EXPECT_EQ(a, b);
  } else if (c.modem) {
    // The call is the game: the one left is told that the game has ended, and its round ends with what was played.
    EXPECT_EQ(WaitForLog(left, "Round message: The game ", 60).value_or("none"), "has been ended.") << left.folder;
    EXPECT_EQ(WaitForLog(left, "Round ended: ", 60).value_or("none"), "back to the main menu") << left.folder;
  } else {
    // The machine left was told, and went on: its golfer played after the fault (or its round ended there), and the
    // hole the other did not finish is marked as left on its card, with no score.
    EXPECT_EQ(WaitForLog(left, "Round message: " + victim.golfer + " has left the game", 60).value_or("none"), "")
        << left.folder;
    EXPECT_GE(shotsAfter + LinesNow(left, "Round card: ").size(), 1u);
    if (c.moment < Moment::kResults && cards.size() > cardsBefore)
      EXPECT_NE(cards[cardsBefore].find(leftMark), std::string::npos) << cards[cardsBefore];
    // A shot of the leaver's that was never chosen leaves no menu open here.
    for (const std::string& line : LinesNow(left, "After-shot stage closed: "))
      EXPECT_EQ(line, "its golfer left");
  }
  if (c.fault == Fault::kStoppedLong && c.modem) {
    // The call broke while it was stopped: come back, it says so and ends its round.
    EXPECT_EQ(WaitForLog(victim, "Round message: The game ", 120).value_or("none"), "has been ended.") << victim.folder;
    EXPECT_EQ(WaitForLog(victim, "Round ended: ", 60).value_or("none"), "back to the main menu");
  } else if (c.fault == Fault::kStoppedLong) {
    // The machine come back knows that it left, ends its round and says why; it shows nobody else as gone.
    EXPECT_EQ(WaitForLog(victim, "Round end told: ", 120).value_or("none"),
              "You were out of touch too long and have left the game")
        << victim.folder;
    EXPECT_EQ(WaitForLog(victim, "Round ended: ", 60).value_or("none"), "back to the main menu");
    for (const Machine* m : {&machines_[0], &machines_[1]})
      EXPECT_EQ(LinesNow(victim, "Round message: " + m->golfer + " has left the game"), std::vector<std::string>{});
    // Its card marks its own golfer as left where the other's does, the holes both finished scored alike, and the
    // other's strokes on the hole it did not see to the end are no score.
    const std::string card = WaitForLog(victim, "Round card: ").value_or("none");
    std::cout << "The stopped machine's round card: " << card << "\n";
    const std::vector<std::vector<std::string>> rows = CardRows(card);
    ASSERT_EQ(rows.size(), 2u) << card;
    const size_t hole = HoleLeft(card, leaverSlot);
    ASSERT_NE(hole, 0u) << card;
    ASSERT_GE(cards.size(), hole) << "the other did not end the hole this one left";
    for (size_t h = 1; h < hole; ++h)
      EXPECT_EQ(cards[h - 1], "hole " + std::to_string(h) + ": " + machines_[1].golfer + " " + rows[0][h] + "; " +
                                  machines_[0].golfer + " " + rows[1][h])
          << card;
    EXPECT_NE(cards[hole - 1].find(leftMark), std::string::npos) << cards[hole - 1];
    EXPECT_EQ(rows[otherSlot][hole], "-") << card;
  }
  if (c.fault == Fault::kClosed) {
    // Its window closed, the program ended as it should, its closing lines written.
    EXPECT_TRUE(WaitForExit(victim, 120) || victim.endedOnItsOwn) << victim.folder << " did not end";
    EXPECT_EQ(victim.endedOnItsOwn.value_or(0), 0);
    victim.endedOnItsOwn.reset();
    EXPECT_TRUE(WaitForLog(victim, "Null service calls: none", 0).has_value()) << victim.folder;
  }
  // Every golfer file whole.
  for (const Machine& m : machines_) {
    std::error_code ec;
    EXPECT_EQ(std::filesystem::file_size(m.GolferFile(), ec), m.golferFileBytes)
        << m.folder << ": the golfer file is not whole";
  }
  EndBySignal();
}

INSTANTIATE_TEST_SUITE_P(Faults, ARoundWhoseMachine, ::testing::ValuesIn(FaultCases()),
                         [](const ::testing::TestParamInfo<FaultCase>& info) { return CaseName(info.param); });


}  // namespace

