// Network play end to end: two `teebox /NETWIRE /GS 127.0.0.1` processes, headless, each driven by an input script
// of clicks and keys, meet at our lobby server. One creates a game with a shot clock while the other waits in the
// lobby; the other sees the game listed and joins it; the host puts the joiner on the tee and tees off, and both
// machines start the same round. In it they chat both ways, and the host's late first shot and its after-shot
// choice are carried out on both machines.
// The scripts wait at `await` lines for gates the test opens once the machines' logs show they are ready, so the
// run keeps in step however slowly the machines go.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "golf/shotclock.h"
#include "netplayfixture.h"
#include "winapi/winmm/wavfile.h"

namespace {

using namespace netplay;

class NetPlayProgramTest : public NetPlayFixture {};

TEST_F(NetPlayProgramTest, TheRoundStartsOnBothAndTheyChatAndSeeTheSameShotClockAndChoice) {
  ASSERT_NO_FATAL_FAILURE(StartLobby());
  // Longer than the edit line takes: the other machine gets its first 78 characters.
  const std::string longLine = "This line is longer than any line the chat box lets a golfer type so its end is lost";
  ASSERT_GT(longLine.size(), 78u);
  // The host: Network (the /NETWIRE start connects to the lobby server), Create, a name, a 10-second shot clock, Ok;
  // once the other machine has joined its golfer goes on the tee and the group tees off. At the host's first turn it
  // types a chat line and sends it with Escape; once the answer is in, the clock has run out: the swing is late.
  const std::string host = std::string("10000 click ") + kNetworkButton + "\n" + Await("host lobby") + kGreetingOk +
                           Await("room chat") + CreateGame("host", "Sunday", "1000") + "+1000 click " + kShotClockChoice + "\n+1000 click " + kNewGameOk +
                           "\n" + Await("joined") + "2000 click " + kFirstProShopRow + "\n+2000 click " + kAddButton +
                           "\n+3000 click " + kTeeOffButton + "\n" + Await("turn") +
                           "1000 type Hi there\n+300 press ESCAPE\n" + Await("answered") +
                           "14000 press SPACE\n+900 press SPACE\n+600 press SPACE\n";
  Start("host", 2, host, port_);
  // The other machine is in the lobby before the game is made: it sees the game come, takes the first row under
  // "New Game/Tournament..." and joins; it answers the host's line with one too long for the edit line, sent with
  // Return.
  StartJoiner("joiner", 3,
              Await("greeted") + "500 type " + longLine + "\n+300 press RETURN\n+1500 type one\n" +
                  "+300 press RETURN\n+1500 type two\n+300 press RETURN\n+1500 type three\n+300 press RETURN\n",
              Await("joiner chat") + "1000 type Anyone for nine holes\n+300 press RETURN\n");
  ASSERT_NO_FATAL_FAILURE(EnterLobby(machines_[1], "joiner lobby"));
  ASSERT_NO_FATAL_FAILURE(EnterLobby(machines_[0], "host lobby"));
  // A line typed in the room reaches the other machine's chat list through the lobby server.
  Open("joiner chat");
  // The sender's name shows once.
  EXPECT_EQ(WaitForLog(machines_[0], "Lobby chat line: ").value_or("none"), "Joiner: Anyone for nine holes");
  Open("room chat");
  ASSERT_NO_FATAL_FAILURE(NameTheGame(machines_[0], "host"));
  ASSERT_EQ(WaitForLog(machines_[0], "Clubhouse opened: ").value_or("none"), "hosting");
  ASSERT_NO_FATAL_FAILURE(JoinListedGame(machines_[1], "joiner", "Sunday"));
  ASSERT_NO_FATAL_FAILURE(ExpectTheHostToSeeTheJoiner(machines_[0], machines_[1]));
  Open("joined");
  ASSERT_NO_FATAL_FAILURE(ExpectTheSameRound(machines_[0], machines_[1]));
  ExpectTheGroupClosed(machines_[0], machines_[1], {3, 2});

  // The host's golfer is up on both machines: the chat goes both ways.
  ASSERT_EQ(WaitForLog(machines_[0], "Golfer to play: ").value_or("none"), "slot 0 on hole 1, here");
  ASSERT_EQ(WaitForLog(machines_[1], "Golfer to play: ").value_or("none"), "slot 0 on hole 1, elsewhere");
  Open("turn");
  EXPECT_EQ(WaitForLog(machines_[1], "Chat line: ").value_or("none"), "Host: Hi there");
  Open("greeted");
  const std::string cut = "Joiner: " + longLine.substr(0, 78);
  EXPECT_EQ(WaitForLogLines(machines_[0], "Chat line: ", 4),
            (std::vector<std::string>{cut, "Joiner: one", "Joiner: two", "Joiner: three"}));
  // The long line takes two rows: the fourth line pushes it out, so that four rows show.
  EXPECT_EQ(WaitForLog(machines_[0], "Chat line pushed out: ").value_or("none"), cut);
  Open("answered");
  // The late shot: the first warning on both machines, no stroke added; the choice that ends the shot (fast play
  // makes it at once) counts the same stroke on both.
  const std::string warning = "Host" + std::string(ShotClockInfractionText(1));
  for (Machine& m : machines_) {
    EXPECT_EQ(WaitForLog(m, "Round message: Host exceeded").value_or("none"),
              warning.substr(std::string("Host exceeded").size()));
    EXPECT_EQ(WaitForLog(m, "After-shot choice ").value_or("none"), "Ok: Host has 1 on hole 1");
  }
  // The host's shot came to rest on the other machine too: there the lie panel reads the lie the ball arrived with
  // (a name of the lie table, or "Cup"); the host's own shot is not one from elsewhere.
  const std::optional<std::string> lie = WaitForLog(machines_[1], "Lie of a shot from elsewhere: ");
  ASSERT_TRUE(lie.has_value()) << "the other machine's panel did not take the lie from the ball";
  EXPECT_TRUE(std::regex_match(
      *lie, std::regex("(None|Fairway|Sand|Rough|Heavy Rough|Water|Tee|Green|Bunker|OB|Cartpath|Fringe|E\\.S\\.H\\.|Cup)"
                       "( \\((Buried|Good|Tight|Flyer)\\))*")))
      << *lie;
  EXPECT_FALSE(WaitForLog(machines_[0], "Lie of a shot from elsewhere: ", 0).has_value());
  // The lines left go one at a time, oldest first, until the box is empty.
  EXPECT_EQ(WaitForLogLines(machines_[0], "Chat line aged: ", 3),
            (std::vector<std::string>{"Joiner: one", "Joiner: two", "Joiner: three"}));
  server_.Stop();
}

// A terminate signal ends the program at once and in its own way wherever the player is: while it starts (before
// its window is there), on the main menu, in the lobby under the server's greeting, and in a round (a golfer chosen
// on the Golfers screen, then Tee off). It exits with 0 and writes its closing lines.
TEST_F(NetPlayProgramTest, ATerminateSignalEndsTheProgramCleanlyWhileStartingOnTheMenuInTheLobbyAndInARound) {
  ASSERT_NO_FATAL_FAILURE(StartLobby());
  const std::vector<std::string> menus = {"/NOINTRO"};
  // The main menu is clicked once it is up (however long a loaded machine takes to start), and without a
  // demonstration round, which a main menu left idle that long may start.
  // On the Golfers screen each click waits for the one before it to have been taken.
  const std::vector<ScreenClick> golfers = {{"Game started", kGolfersButton},
                                            {"Golfers screen opened", kFirstPlayAsRow},
                                            {"Golfers list row chosen: ", kSelectGolferButton},
                                            {"Golfer selected: ", kMainMenuOfGolfers}};
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string script;
    const char* ready;  // the log line that says the player is there
    std::vector<ScreenClick> gates;
  } cases[] = {
      // Before its window is there: the program's first line.
      {"starting", menus, "", "Game starting", {}},
      {"menus", menus, "", "Game started", {}},
      {"lobby", {"/NETWIRE", "/GS", "127.0.0.1", "/NOINTRO"}, "", "Lobby notice: ", {}},
      {"round", {"/NOINTRO", "/NODEMO"},
       // Tee off waits for the main menu to be back: showing it drops the input given before.
       ClicksOnScreens("round", golfers) + Await("round menu again") + "2000 click " + kTeeOffOfMainMenu + "\n",
       "Golfer to play: ", golfers},
  };
  int address = 2;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(Start(c.name, address++, c.script, port_, c.args));
    Machine& m = machines_.back();
    ASSERT_NO_FATAL_FAILURE(PassScreenGates(m, c.name, c.gates));
    if (c.gates.size() > 1) {
      ASSERT_EQ(WaitForLogLines(m, "Main menu opened", 2).size(), 2u) << "the main menu did not come back";
      Open(std::string(c.name) + " menu again");
    }
    ASSERT_TRUE(WaitForLog(m, c.ready).has_value());
    kill(m.pid, SIGTERM);
    // Bounded only so that a program that stays cannot hang the test.
    int status = 0;
    pid_t ended = 0;
    for (int waited = 0; (ended = waitpid(m.pid, &status, WNOHANG)) == 0 && waited < 1200; ++waited)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(ended, m.pid) << "the program did not end on the signal";
    m.pid = 0;
    EXPECT_TRUE(WIFEXITED(status)) << "ended by a signal: " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
    EXPECT_TRUE(WaitForLog(m, "Null service calls:", 0).has_value()) << "no closing lines";
    EXPECT_TRUE(WaitForLog(m, "Game ended", 0).has_value()) << "no closing lines";
  }
  server_.Stop();
}

// A joiner whose machine goes while the host waits for its golfer ends the start at once: the host keeps its
// clubhouse, which no longer has the joiner, and a second Tee Off starts the host's golfer alone.
TEST_F(NetPlayProgramTest, AJoinerThatGoesDuringTheStartEndsItAtOnceAndTheClubhouseStays) {
  ASSERT_NO_FATAL_FAILURE(StartLobby());
  const std::string host = std::string("10000 click ") + kNetworkButton + "\n" + Await("host lobby") + kGreetingOk +
                           CreateGame("host", "Monday") + "+1000 click " + kNewGameOk + "\n" +
                           Await("joined") + "2000 click " + kFirstProShopRow + "\n+2000 click " + kAddButton + "\n" +
                           Await("frozen") + "1000 click " + kTeeOffButton + "\n" + Await("told") +
                           "1000 press RETURN\n+3000 click " + kTeeOffButton + "\n";
  Start("host", 2, host, port_);
  ASSERT_NO_FATAL_FAILURE(EnterLobby(machines_[0], "host lobby"));
  ASSERT_NO_FATAL_FAILURE(NameTheGame(machines_[0], "host"));
  ASSERT_EQ(WaitForLog(machines_[0], "Clubhouse opened: ").value_or("none"), "hosting");
  ASSERT_NO_FATAL_FAILURE(JoinFirstGame("joiner", 3, "Monday", ""));
  ASSERT_NO_FATAL_FAILURE(ExpectTheHostToSeeTheJoiner(machines_[0], machines_[1]));
  Open("joined");
  // The joiner is put on the tee, then stops answering; once the host asks for its golfer, the machine goes.
  ASSERT_TRUE(WaitForLog(machines_[0], "Clubhouse tee: a group of 2").has_value());
  kill(machines_[1].pid, SIGSTOP);
  Open("frozen");
  ASSERT_EQ(WaitForLog(machines_[0], "Clubhouse start: ").value_or("none"), "a group of 2");
  KillSpawned(machines_[1].pid);
  EXPECT_EQ(WaitForLog(machines_[0], "Clubhouse notice: ").value_or("none"),
            "Players not setup correctly. Wait and try again or exit the Clubhouse");
  Open("told");
  EXPECT_EQ(WaitForLog(machines_[0], "Net round started: ").value_or("none"),
            "mode 0 on SEDGEFEN, 9 holes from hole 1, golfers Host; slot 0 plays here");
  EXPECT_EQ(WaitForLogLines(machines_[0], "Clubhouse start: ", 2),
            (std::vector<std::string>{"a group of 2", "a group of 1"}));
  server_.Stop();
}

// On a LAN, without a server: the other machine is in the lobby before the game is made, sees it come by the host's
// broadcast, joins it, and Tee Off starts the same round on both.
TEST_F(NetPlayProgramTest, ALanGameMadeAfterTheOtherEntersTheLobbyStartsTheSameRoundOnBoth) {
  ASSERT_NO_FATAL_FAILURE(StartLanRound());
  ExpectTheGroupClosed(machines_[1], machines_[0]);
}

// A chat line half typed when a shot ends comes back with the next turn: the joiner types "halfway" while the host's
// golfer is up, the host swings, the end of the shot sets the edit line aside on the joiner's machine and the next
// golfer shown opens it again with its text; " done" and Return then send the whole line to the host. (Set aside and
// not taken up again, the line would start anew at the next letter and the blank be lost: "halfwaydone".)
TEST_F(NetPlayProgramTest, InALanRoundAChatLineTypedWhenAShotEndsComesBackForTheNextTurn) {
  const fs::path typed = dir_ / "typed";
  ASSERT_NO_FATAL_FAILURE(StartLanRound(Await("halfway") + "500 type halfway\nmark " + typed.string() + "\n" +
                                            Await("done") + "500 type  done\n+300 press RETURN\n",
                                        {}, {},
                                        Await("swing") + "1000 press SPACE\n+900 press SPACE\n+600 press SPACE\n"));
  const Machine& joiner = machines_[0];
  const Machine& host = machines_[1];
  ASSERT_EQ(WaitForLog(joiner, "Golfer to play: ").value_or("none"), "slot 0 on hole 1, elsewhere");
  ASSERT_EQ(WaitForLog(host, "Swing awaited: ").value_or("none"), "slot 0 on hole 1");
  Open("halfway");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!fs::exists(typed) && std::chrono::steady_clock::now() < deadline && !Ended(joiner))
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(fs::exists(typed)) << "the joiner's script did not type the line";
  Open("swing");
  EXPECT_EQ(WaitForLog(joiner, "Chat edit line set aside: ").value_or("none"), "halfway");
  const std::vector<std::string> shown = WaitForLogLines(joiner, "Golfer to play: ", 2);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1], "slot 1 on hole 1, here");
  EXPECT_EQ(WaitForLog(joiner, "Chat edit line taken up again: ").value_or("none"), "halfway");
  Open("done");
  EXPECT_EQ(WaitForLog(host, "Chat line: ").value_or("none"), joiner.golfer + ": halfway done");
}

// A WAV file of a sine tone: 16-bit mono.
void WriteTone(const fs::path& path, int rate, double hz, double seconds) {
  const uint32_t n = static_cast<uint32_t>(rate * seconds);
  std::vector<uint8_t> b;
  const auto u32 = [&b](uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i))); };
  const auto u16 = [&b](uint16_t v) { b.push_back(static_cast<uint8_t>(v)), b.push_back(static_cast<uint8_t>(v >> 8)); };
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  u32(36 + n * 2);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  u32(16), u16(1), u16(1), u32(static_cast<uint32_t>(rate)), u32(static_cast<uint32_t>(rate * 2)), u16(2), u16(16);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  u32(n * 2);
  for (uint32_t i = 0; i < n; ++i) u16(static_cast<uint16_t>(static_cast<int16_t>(12000 * std::sin(2 * M_PI * hz * i / rate))));
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// How much of a recording's left channel a tone is, at most, over windows of 1/20 s: 1 for the pure tone, near 0
// where it is not heard; and the loudest such window's RMS.
std::pair<double, double> ToneShare(const fs::path& path, double hz) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  winapi::WavData wav;
  if (!winapi::ParseWav(bytes.data(), bytes.size(), &wav) || wav.bits != 16 || wav.channels < 1) return {0, 0};
  const size_t frame = static_cast<size_t>(wav.channels) * 2;
  const size_t count = wav.samples.size() / frame;
  const size_t window = static_cast<size_t>(wav.rate / 20);
  const double k = 2 * std::cos(2 * M_PI * hz / wav.rate);
  std::pair<double, double> best{0, 0};
  for (size_t at = 0; at + window <= count; at += window / 2) {
    double s1 = 0, s2 = 0, energy = 0;
    for (size_t i = 0; i < window; ++i) {
      const uint8_t* p = wav.samples.data() + (at + i) * frame;
      const double x = static_cast<int16_t>(p[0] | p[1] << 8);
      energy += x * x;
      const double s0 = x + k * s1 - s2;
      s2 = s1, s1 = s0;
    }
    if (energy <= 0) continue;
    const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
    const double share = 2 * power / (static_cast<double>(window) * energy);
    if (share > best.first) best = {share, std::sqrt(energy / static_cast<double>(window))};
  }
  return best;
}

// Voice chat in a LAN round: the joiner holds the mic button (its picture at the left, above the chat's edit line)
// while its microphone hears a 1000 Hz tone, until two and a half seconds after the recording started; let go, the
// recording goes to the host, whose speakers play it: the tone is heard there.
TEST_F(NetPlayProgramTest, InALanRoundAGolferHoldsTheMicAndTheOtherMachinePlaysWhatItHeard) {
  WriteTone(dir_ / "tone.wav", 11025, 1000.0, 6.0);
  const fs::path heard = dir_ / "listener.wav";
  // The button is let go of a while after the recording has started, not after the press: a loaded machine may take
  // the press in so late that a release timed from it came first, and nothing would be recorded.
  ASSERT_NO_FATAL_FAILURE(StartLanRound(Await("talk") + "500 down 25 540\n" + Await("recording") + "2500 up 25 540\n",
                                        {"WINAPI_WAVE_IN=" + (dir_ / "tone.wav").string()},
                                        {"WINAPI_AUDIO_FILE=" + heard.string()}));
  ASSERT_EQ(WaitForLog(machines_[0], "Golfer to play: ").value_or("none"), "slot 0 on hole 1, elsewhere");
  Open("talk");
  ASSERT_TRUE(WaitForLog(machines_[0], "Voice recording started").has_value());
  Open("recording");
  // Two and a half seconds of 8-bit samples at 11025 a second and the little the gate took to open, to the one other
  // player.
  const std::string sent = WaitForLog(machines_[0], "Voice message sent: ").value_or("none");
  std::smatch bytes;
  ASSERT_TRUE(std::regex_match(sent, bytes, std::regex("(\\d+) bytes to 1 players"))) << sent;
  EXPECT_GT(std::stoi(bytes[1]), 2 * 11025);
  EXPECT_LT(std::stoi(bytes[1]), 5 * 11025);
  EXPECT_EQ(WaitForLog(machines_[1], "Voice message played: ").value_or("none"), bytes[1].str() + " bytes");
  CloseMachines();
  // The host's speakers played the tone, loud: the shaping raised it.
  const auto [share, rms] = ToneShare(heard, 1000.0);
  EXPECT_GT(share, 0.8);
  EXPECT_GT(rms, 3000.0);
}

// An online tournament of one golfer: the host makes a game of the type "Tournament" at the lobby server, tees off
// alone and plays its first hole. Each shot goes to the shot server, and once the hole is over the card goes to the
// score server and the leader board is read back from it.
TEST_F(NetPlayProgramTest, AnOnlineTournamentHoleReachesTheScoreServerAndItsLeaderBoardComesBack) {
  ASSERT_NO_FATAL_FAILURE(StartLobby());
  const fs::path state = dir_ / "scores.state";
  scored::ScoreStore store(state.string());
  ASSERT_TRUE(store.Load());
  scored::ScoreServer scores(&store);
  const uint16_t scorePort = scores.Start(0);
  ASSERT_NE(scorePort, 0);
  // What the state holds as another reader of its database finds it: only what was committed.
  const auto keptCards = [&] {
    scored::ScoreStore reader(state.string());
    return reader.Load() ? reader.Cards() : 0;
  };
  const size_t keptBefore = keptCards();
  morePorts_ = ",80=" + std::to_string(scorePort);
  // The game types go round from "Stroke front 9" to "Tournament" in 16 clicks.
  std::string host = std::string("10000 click ") + kNetworkButton + "\n" + Await("host lobby") + kGreetingOk +
                     CreateGame("host", "Open", "1000");
  host += TournamentTypeClicks("host") + Await("hosting") + "2000 click " + kTeeOffButton + "\n";
  // One swing for each turn the test lets through (the stroke limit ends the hole at the latest).
  constexpr int kTurns = 16;
  for (int turn = 1; turn <= kTurns; ++turn)
    host += Await("swing " + std::to_string(turn)) + "1500 press SPACE\n+900 press SPACE\n+600 press SPACE\n";
  Start("host", 2, host, port_,
        {"/NETWIRE", "/GS", "127.0.0.1", "/TS", "127.0.0.1", "/SS", "127.0.0.1", "/NOINTRO", "/INETREADY"});
  EXPECT_EQ(WaitForLog(machines_[0], "Network play entered").value_or("none"), ": internet-ready start");
  ASSERT_NO_FATAL_FAILURE(EnterLobby(machines_[0], "host lobby"));
  ASSERT_NO_FATAL_FAILURE(ChooseTournament(machines_[0], "host"));
  ASSERT_EQ(WaitForLog(machines_[0], "Clubhouse opened: ").value_or("none"), "hosting");
  Open("hosting");
  EXPECT_EQ(WaitForLog(machines_[0], "Net round started: ").value_or("none"),
            "mode 6 on SEDGEFEN, 18 holes from hole 1, golfers Host; slot 0 plays here");
  const std::optional<std::string> posted = PlayUntilTheCardIsPosted(machines_[0], kTurns);
  EXPECT_EQ(posted.value_or("none"), "Host, 1 holes played");
  EXPECT_EQ(WaitForLog(machines_[0], "Tournament leader board read: ").value_or("none"), "1 entries, leading Host");
  // The online standings are titled as the service names the tournament, not after the player.
  EXPECT_EQ(WaitForLog(machines_[0], "Standings titled: ").value_or("none"), "Open");
  EXPECT_EQ(WaitForLog(machines_[0], "Tournament group scores read: ").value_or("none"), "1 entries, first Host");
  // The standings after the hole show the board and, under it, the golfer's group with its place from the board.
  std::vector<std::string> drawn;
  for (size_t n = 1; n <= 8; ++n) {
    drawn = WaitForLogLines(machines_[0], "Online standings drawn: ", n);
    if (drawn.size() < n || drawn.back().rfind("1 on the board; the group's 1 Host ", 0) == 0) break;
  }
  ASSERT_FALSE(drawn.empty()) << "the standings were not shown";
  EXPECT_EQ(drawn.back().rfind("1 on the board; the group's 1 Host ", 0), 0u) << drawn.back();
  EXPECT_GT(keptCards(), keptBefore) << "the score server kept nothing";
  for (int turn = 1; turn <= kTurns; ++turn) Open("swing " + std::to_string(turn));
  scores.Stop();
  server_.Stop();
}

// A tournament at the lobby server, whose players must log in: one program opens it (its group is the tournament's
// first); another, already in the lobby, sees it listed, opens its groups, chooses "New Group" and "Add", is refused
// for a wrong password (the server's text shown, the log-in asked again), logs in with the password typed in
// capitals (sent in lower case) and hosts the tournament's second group.
TEST_F(NetPlayProgramTest, ASecondProgramLogsInToAHostedTournamentAndAddsAGroup) {
  // A tournament for tour-card holders, in which the server keeps two earlier rounds of the player's.
  ASSERT_NO_FATAL_FAILURE(StartLobby({{"ada", {"secret", "TOURCARD-0042"}}}, {{"Open", {{"ada", {74, 71}}}}}));
  tourCards_["player"] = "TOURCARD-0042";
  std::string host = std::string("10000 click ") + kNetworkButton + "\n" + Await("host lobby") + kGreetingOk +
                     Await("player in") + CreateGame("host", "Open", "1000");
  host += TournamentTypeClicks("host");
  Start("host", 2, host, port_);
  // The tournament's row chosen and opened by its "+", its "New Group" row chosen and added; then the log-in.
  const std::string player = std::string("10000 click ") + kNetworkButton + "\n" + Await("player lobby") + kGreetingOk +
                             Await("tour listed") + "1000 click " + kFirstGameRow + "\n+1500 click " + kFirstRowIcon +
                             "\n+1500 click " + kThirdGameRow + "\n+1500 click " +
                             kCreateButton + "\n" + Await("login") + "1000 type ada\n+300 press RETURN\n+2000 type nope\n+1000 click " +
                             kNewGameOk + "\n" + Await("refused") + "1000 press RETURN\n" + Await("again") +
                             "1000 type ada\n+300 press RETURN\n+2000 type Secret\n+1000 click " + kNewGameOk + "\n";
  Start("player", 3, player, port_);
  ASSERT_NO_FATAL_FAILURE(EnterLobby(machines_[0], "host lobby"));
  ASSERT_NO_FATAL_FAILURE(EnterLobby(machines_[1], "player lobby"));
  Open("player in");
  ASSERT_NO_FATAL_FAILURE(ChooseTournament(machines_[0], "host"));
  ASSERT_EQ(WaitForLog(machines_[0], "Clubhouse opened: ").value_or("none"), "hosting");
  EXPECT_EQ(WaitForLog(machines_[1], "Net tournament listed: ").value_or("none"), "Open <Novice-Tournament>");
  EXPECT_EQ(WaitForLog(machines_[1], "Net group listed: ").value_or("none"), "Group 1");
  Open("tour listed");
  ASSERT_EQ(WaitForLogLines(machines_[1], "Tournament login dialog opened", 1).size(), 1u);
  Open("login");
  EXPECT_EQ(WaitForLog(machines_[1], "Tournament login refused: ").value_or("none"),
            "Unknown login name or wrong password.");
  Open("refused");
  // The refusal's status asks for the log-in again.
  ASSERT_EQ(WaitForLogLines(machines_[1], "Tournament login dialog opened", 2).size(), 2u);
  Open("again");
  EXPECT_EQ(WaitForLogLines(machines_[1], "Tournament login: validating ", 2),
            (std::vector<std::string>{"ada", "ada"}));
  // The tournament's number (the server's first session) and the player's earlier rounds, kept as its rounds 1 and 2.
  EXPECT_EQ(WaitForLog(machines_[1], "Tournament login accepted: ").value_or("none"), "number 1, 2 earlier rounds");
  EXPECT_EQ(WaitForLog(machines_[1], "Tournament earlier rounds kept: ").value_or("none"), "74 71");
  EXPECT_EQ(WaitForLog(machines_[1], "Tournament group added to: ").value_or("none"), "Open");
  EXPECT_EQ(WaitForLog(machines_[1], "Clubhouse opened: ").value_or("none"), "hosting");
  // The server holds the tournament and both groups.
  LoadLimit limit(60000, Pids());
  while (lobby_.Sessions() != 3 && !limit.Expired())
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(lobby_.Sessions(), 3u);
  server_.Stop();
}

// A logged-in player's hole in a tournament with a number: the program encrypts its card under the player's
// password, the score server (given the accounts' passwords) reads it and the leader board comes back with the
// player's name; the standings are titled with the tournament's name.
TEST_F(NetPlayProgramTest, ALoggedInPlayersEncryptedCardIsReadByTheScoreServerAndItsBoardComesBack) {
  ASSERT_NO_FATAL_FAILURE(StartLobby({{"ada", {"secret", "TOURCARD-0042"}}}));
  tourCards_["player"] = "TOURCARD-0042";
  const fs::path state = dir_ / "scores.state";
  scored::ScoreStore store(state.string());
  ASSERT_TRUE(store.Load());
  store.SetKeys({"other", "secret"});
  scored::ScoreServer scores(&store);
  const uint16_t scorePort = scores.Start(0);
  ASSERT_NE(scorePort, 0);
  morePorts_ = ",80=" + std::to_string(scorePort);
  std::string host = std::string("10000 click ") + kNetworkButton + "\n" + Await("host lobby") + kGreetingOk +
                     Await("player in") + CreateGame("host", "Open", "1000");
  host += TournamentTypeClicks("host");
  Start("host", 2, host, port_);
  std::string player = std::string("10000 click ") + kNetworkButton + "\n" + Await("player lobby") + kGreetingOk +
                       Await("tour listed") + "1000 click " + kFirstGameRow + "\n+1500 click " + kFirstRowIcon +
                       "\n+1500 click " + kThirdGameRow + "\n+1500 click " + kCreateButton + "\n" + Await("login") +
                       "1000 type ada\n+300 press RETURN\n+2000 type secret\n+1000 click " + kNewGameOk + "\n" +
                       Await("hosting") + "2000 click " + kTeeOffButton + "\n";
  constexpr int kTurns = 16;
  for (int turn = 1; turn <= kTurns; ++turn)
    player += Await("swing " + std::to_string(turn)) + "1500 press SPACE\n+900 press SPACE\n+600 press SPACE\n";
  Start("player", 3, player, port_,
        {"/NETWIRE", "/GS", "127.0.0.1", "/TS", "127.0.0.1", "/SS", "127.0.0.1", "/NOINTRO", "/INETREADY"});
  ASSERT_NO_FATAL_FAILURE(EnterLobby(machines_[0], "host lobby"));
  ASSERT_NO_FATAL_FAILURE(EnterLobby(machines_[1], "player lobby"));
  Open("player in");
  ASSERT_NO_FATAL_FAILURE(ChooseTournament(machines_[0], "host"));
  ASSERT_EQ(WaitForLog(machines_[0], "Clubhouse opened: ").value_or("none"), "hosting");
  ASSERT_EQ(WaitForLog(machines_[1], "Net group listed: ").value_or("none"), "Group 1");
  Open("tour listed");
  ASSERT_EQ(WaitForLogLines(machines_[1], "Tournament login dialog opened", 1).size(), 1u);
  Open("login");
  EXPECT_EQ(WaitForLog(machines_[1], "Tournament login accepted: ").value_or("none"), "number 1, 0 earlier rounds");
  ASSERT_EQ(WaitForLog(machines_[1], "Clubhouse opened: ").value_or("none"), "hosting");
  Open("hosting");
  EXPECT_EQ(WaitForLog(machines_[1], "Net round started: ").value_or("none"),
            "mode 6 on SEDGEFEN, 18 holes from hole 1, golfers ada; slot 0 plays here");
  const std::optional<std::string> posted = PlayUntilTheCardIsPosted(machines_[1], kTurns);
  EXPECT_EQ(posted.value_or("none"), "ada, 1 holes played");
  // Read by the server, which could only have read the name under the player's password.
  EXPECT_EQ(WaitForLog(machines_[1], "Tournament leader board read: ").value_or("none"), "1 entries, leading ada");
  EXPECT_EQ(store.Cards(), 1u);
  EXPECT_EQ(WaitForLog(machines_[1], "Standings titled: ").value_or("none"), "Open");
  for (int turn = 1; turn <= kTurns; ++turn) Open("swing " + std::to_string(turn));
  scores.Stop();
  server_.Stop();
}

// The same over the telephone line: the host answers under the number of the demo phone book's first entry, the
// other machine dials it from the modem screen.
TEST_F(NetPlayProgramTest, AModemCallStartsTheSameRoundOnBoth) {
  ASSERT_NE(Installation()[0], '!') << Installation();
  const std::vector<std::string> line = ModemLine();
  // No demonstration round: on a loaded machine the main menu may sit idle long enough for one before the first click.
  const std::vector<std::string> args = {"/NOINTRO", "/NODEMO"};
  const std::vector<ScreenClick> host = ModemHostClicks();
  Start("host", 2, ClicksOnScreens("host", host), 0, args, line);
  ASSERT_NO_FATAL_FAILURE(PassScreenGates(machines_[0], "host", host));
  // The call is made only once the host waits for it (a number nobody answers would only say so).
  ASSERT_TRUE(WaitForLog(machines_[0], "Modem waiting for a call").has_value());
  const std::vector<ScreenClick> caller = ModemCallerClicks();
  Start("caller", 3, ClicksOnScreens("caller", caller), 0, args, line);
  ASSERT_NO_FATAL_FAILURE(PassScreenGates(machines_[1], "caller", caller));
  EXPECT_TRUE(WaitForLog(machines_[0], "Modem call answered").has_value());
  ASSERT_NO_FATAL_FAILURE(ExpectTheSameRound(machines_[0], machines_[1]));
}

}  // namespace
