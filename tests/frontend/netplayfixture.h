// The fixture of the whole-program network tests: `teebox` machines of their own (a copy of the demo installation,
// a registry, an input script whose `await` gates the test opens as the machines' logs say they are ready), our
// lobby server, and the machines' logs read as they grow.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "framework/core/des.h"
#include "frontart.h"
#include "lobby.h"
#include "scorestore.h"
#include "support/demo_installation.h"
#include "support/loadlimit.h"
#include "support/nullcalls.h"
#include "support/runisolation.h"
#include "support/spawnprogram.h"

namespace netplay {

namespace fs = std::filesystem;

// Points in the game's 800 x 600 window.
inline constexpr const char* kNetworkButton = "417 482";
inline constexpr const char* kCreateButton = "590 70";  // the lobby's action button: Create, then Join
inline constexpr const char* kFirstGameRow = "420 198";
inline constexpr const char* kFirstRowIcon = "368 198";   // the "+" before a tournament's row, which opens its groups
inline constexpr const char* kThirdGameRow = "420 210";  // under an opened tournament: its "New Group" row
inline constexpr const char* kFirstProShopRow = "200 190";
inline constexpr const char* kAddButton = "354 215";
inline constexpr const char* kTeeOffButton = "585 413";
inline constexpr const char* kShotClockChoice = "420 293";
inline constexpr const char* kGameTypeChoice = "420 243";  // the new game's first row: each click the next game type  // the new game's "Shot Clock:" row: one click, 10 seconds
inline constexpr const char* kNewGameOk = "339 392";  // the middle of the new game dialog's "Ok"
inline constexpr const char* kModemChoice = "329 232";
inline constexpr const char* kLanChoice = "329 289";
inline constexpr const char* kHostButton = "650 260";
inline constexpr const char* kHostDialogOk = "300 380";
inline constexpr const char* kDialButton = "590 347";
inline constexpr const char* kGreetingOk = "500 press RETURN\n";
// The main menu's Golfers and Tee off, and on the Golfers screen the first "Play As" golfer, ">>" and Main Menu.
inline constexpr const char* kGolfersButton = "650 318";
inline constexpr const char* kTeeOffOfMainMenu = "704 258";
inline constexpr const char* kFirstPlayAsRow = "321 180";
inline constexpr const char* kSelectGolferButton = "484 186";
inline constexpr const char* kMainMenuOfGolfers = "558 70";

struct Machine {
  // 0 once the program is collected: its id may then be another process's, which must never be signalled.
  mutable pid_t pid = 0;
  mutable std::optional<int> endedOnItsOwn;  // the wait status of a program collected before it was closed
  fs::path folder;
  std::string golfer;  // the name its network golfer plays as (GolferOf the machine's name)
  uintmax_t golferFileBytes = 0;  // the size of that golfer's file before the program started
  fs::path GolferFile() const { return folder / "Players" / (golfer + ".amt"); }
};

// A network game's type as the host chooses it in the new game dialog: its clicks on the game type (see TypeClicks),
// the type's name, and how the round's start line names the game ("mode M on SEDGEFEN, H holes from hole 1").
struct GameType {
  int clicks = 0;
  std::string name;
  std::string round;
};

class NetPlayFixture : public ::testing::Test {
 protected:
  static void TearDownTestSuite() { RemoveDemoInstallation(); }
  void SetUp() override {
    // A folder no earlier run left gates in, and LAN ports no other test holds.
    dir_ = MakeRunFolder("netplay_program");
    ASSERT_FALSE(dir_.empty());
    ASSERT_NE(LanPortLease().base(), 0) << "no free LAN ports";
  }
  void TearDown() override {
    CloseMachines();
    // A failed test keeps the machines' folders and logs to be looked into (NETPLAY_KEEP=1 keeps every test's).
    std::error_code ec;
    if (HasFailure()) std::cout << "The machines' folders and logs are kept in " << dir_.string() << "\n";
    else if (!std::getenv("NETPLAY_KEEP")) fs::remove_all(dir_, ec);
  }
  // The machines still running are closed as a user closes the window, so each writes its shutdown lines: every
  // call it made reached a provider that does the work.
  void CloseMachines() {
    Open("end");
    // A machine played through its pipe is closed through it; the pipe's end then ends its script.
    for (auto& [name, fd] : pipes_) {
      Say(name, "0 close\n");
      close(fd);
    }
    pipes_.clear();
    for (Machine& m : machines_) {
      if (m.endedOnItsOwn) {
        ADD_FAILURE() << m.folder << " ended before it was closed, wait status " << *m.endedOnItsOwn << ":\n"
                      << Tail(m.folder.parent_path() / (m.folder.filename().string() + ".out"));
        continue;
      }
      if (m.pid <= 0) continue;
      if (HasFailure() || !WaitForExit(m, 120)) {
        if (!HasFailure()) ADD_FAILURE() << m.folder << " did not end when its window was closed";
        KillSpawned(m.pid);
        continue;
      }
      std::ifstream in(m.folder / "ZQLog.Log", std::ios::binary);
      const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_NE(log.find("Null service calls:"), std::string::npos) << m.folder << " wrote no shutdown line";
      for (const std::string& method : UnexpectedNullCallsInLog(log))
        ADD_FAILURE() << m.folder << " called " << method << ", which its provider does not override";
    }
  }

  // The demo installation the machines copy: made once for the test program, with the holes a suite asks for
  // (short ones for whole rounds).
  static const std::string& Installation() {
    return DemoInstallation("teebox_netplay", InstallationHoles(), InstallationShortHoles());
  }
  static int& InstallationHoles() {
    static int holes = 1;
    return holes;
  }
  static bool& InstallationShortHoles() {
    static bool shortHoles = false;
    return shortHoles;
  }

  // The golfer a machine plays as: named after the machine ("host" plays "Host"), so that a notice naming the wrong
  // machine's golfer shows.
  static std::string GolferOf(const std::string& machine) {
    std::string golfer = machine;
    if (!golfer.empty()) golfer[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(golfer[0])));
    return golfer;
  }

  // A machine of its own: a copy of the demo installation whose network golfer is named after the machine (as the
  // copies of the demo playing one network game are), a registry that has shown the lobby's help before, and the
  // script it plays.
  // NETPLAY_SHOW=<name> shows that machine in a window on the test's display. `args` and `extraEnv` replace the
  // lobby start (/NETWIRE /GS) and add settings.
  void Start(const std::string& name, int address, const std::string& script, uint16_t lobbyPort,
             std::vector<std::string> args = {"/NETWIRE", "/GS", "127.0.0.1", "/NOINTRO"},
             const std::vector<std::string>& extraEnv = {}) {
    Machine m;
    m.folder = dir_ / name;
    fs::copy(Installation(), m.folder, fs::copy_options::recursive);
    m.golfer = GolferOf(name);
    std::string named;
    ASSERT_TRUE(mkdemo::NameDemoNetGolfer(m.folder, m.golfer, named)) << named;
    m.golferFileBytes = fs::file_size(m.GolferFile());
    if (beforeStart_) beforeStart_(name, m.folder);
    // A machine given a tour card has the card file of the online edition, encrypted as it is kept.
    if (const auto card = tourCards_.find(name); card != tourCards_.end()) {
      std::string bytes(64, '\0');
      card->second.copy(bytes.data(), 63);
      const uint8_t key[8] = {'5', 'e', '3', 'a', '9', '1', 'c', '7'};
      DesEncrypt(key, reinterpret_cast<uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
      std::ofstream(m.folder / "DATA" / "TOURCARD.DAT", std::ios::binary) << bytes;
    }
    const fs::path registry = dir_ / (name + ".reg");
    std::ofstream(registry) << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ZO Vodoro\\Zarvo Velmarth 99\\Network]\n"
                               "\"DoHelp\"=dword:00000000\n";
    const fs::path scriptFile = dir_ / (name + ".script");
    // Every machine is closed at the end of the test, once its script has played (through its pipe when it ends
    // by following one).
    std::ofstream(scriptFile) << script << (pipes_.count(name) ? "" : Await("end") + "0 close\n");
    const char* shown = std::getenv("NETPLAY_SHOW");
    std::vector<std::string> env = {shown && name == shown ? "WINAPI_HOST=" : "WINAPI_HOST=headless",
                                          "WINAPI_AUDIO=null",
                                          "WINAPI_NET_ADDRESS=127.0.0." + std::to_string(address),
                                          "WINAPI_PORT_MAP=7653=" + std::to_string(lobbyPort) + "," + LanPortMap(LanPortLease()) + morePorts_,
                                          "WINAPI_REGISTRY=" + registry.string(),
                                          "WINAPI_DRIVE_C=" + m.folder.string(),
                                          "WINAPI_DRIVE_D=" + (m.folder / "DISC").string(),
                                          "WINAPI_MODULE_FILE=C:\\teebox.exe",
                                          "WINAPI_INPUT_SCRIPT=" + scriptFile.string()};
    // The machines run on the test's quicker clock: their scripts and rounds wait on it.
    if (const char* rate = std::getenv("WINAPI_CLOCK_RATE")) env.push_back(std::string("WINAPI_CLOCK_RATE=") + rate);
    // WINAPI_DEBUG_OUTPUT=1 puts each machine's debug output in its .out file, to look into a failed run.
    if (const char* debug = std::getenv("WINAPI_DEBUG_OUTPUT"))
      env.push_back(std::string("WINAPI_DEBUG_OUTPUT=") + debug);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    m.pid = SpawnProgram(TEEBOX_PROGRAM, args, env,
                         {.out = (dir_ / (name + ".out")).string(), .err = "", .folder = m.folder.string()});
    ASSERT_GT(m.pid, 0);
    machines_.push_back(m);
  }

  // The machines still running, and this process (the lobby server's): a wait on any of them lasts as long as a
  // loaded machine keeps them from running.
  std::vector<pid_t> Pids() const {
    std::vector<pid_t> pids{0};
    for (const Machine& m : machines_)
      if (m.pid > 0) pids.push_back(m.pid);
    return pids;
  }
  // The texts after `start` of the first `count` lines of a machine's log that have it, waiting for them (bounded;
  // fewer when they do not come).
  std::vector<std::string> WaitForLogLines(const Machine& m, const std::string& start, size_t count,
                                           int seconds = 240) {
    LoadLimit limit(seconds * 1000, Pids());
    std::vector<std::string> found;
    for (;;) {
      found.clear();
      std::ifstream log(m.folder / "ZQLog.Log");
      for (std::string line; found.size() < count && std::getline(log, line);)
        if (line.rfind(start, 0) == 0) found.push_back(line.substr(start.size(), line.find(":  Date:") - start.size()));
      // Done, out of time, or the program ended.
      if (found.size() == count || limit.Expired() || Ended(m)) return found;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  }
  std::optional<std::string> WaitForLog(const Machine& m, const std::string& start, int seconds = 240) {
    const std::vector<std::string> found = WaitForLogLines(m, start, 1, seconds);
    return found.empty() ? std::nullopt : std::optional<std::string>(found[0]);
  }

  // The demo installation the machines copy, and our lobby server on a port of the system's choice.
  void StartLobby(std::map<std::string, lobbyd::Account> accounts = {}, lobbyd::Rounds rounds = {}) {
    ASSERT_NE(Installation()[0], '!') << Installation();
    lobby_ = lobbyd::Lobby(std::move(accounts), {}, std::move(rounds));
    port_ = server_.Start(0);
    ASSERT_NE(port_, 0);
  }
  // A machine that, once in the lobby, waits for the gate "<name> listed", joins the host's game (the first row under
  // "New Game/Tournament...") and then plays `then`.
  void StartJoiner(const std::string& name, int address, const std::string& then, const std::string& inLobby = "") {
    Start(name, address, std::string("10000 click ") + kNetworkButton + "\n" + Await(name + " lobby") + kGreetingOk +
                             inLobby + Await(name + " listed") + "1000 click " + kFirstGameRow + "\n+2000 click " +
                             kCreateButton + "\n" + then, port_);
  }
  // The joiner sees the host's game listed, joins it and reaches its clubhouse.
  void JoinListedGame(const Machine& m, const std::string& name, const std::string& game) {
    ASSERT_EQ(WaitForLog(m, "Net game listed: ").value_or("none").rfind(game + " <", 0), 0u);
    Open(name + " listed");
    ASSERT_EQ(WaitForLog(m, "Clubhouse opened: ").value_or("none"), "joined");
  }
  void JoinFirstGame(const std::string& name, int address, const std::string& game, const std::string& then) {
    StartJoiner(name, address, then);
    ASSERT_NO_FATAL_FAILURE(EnterLobby(machines_.back(), name + " lobby"));
    ASSERT_NO_FATAL_FAILURE(JoinListedGame(machines_.back(), name, game));
  }

  // The lobby has opened and the server's greeting shows over it: the script's gate opens, and its first line
  // (kGreetingOk) answers the greeting.
  void EnterLobby(const Machine& m, const std::string& gate) {
    ASSERT_TRUE(WaitForLog(m, "Net games lobby opened: "));
    ASSERT_EQ(WaitForLog(m, "Lobby notice: ").value_or("none"), "Message from Server: Welcome to the teebox lobby.");
    Open(gate);
  }

  // The host's Pro Shop list has the joiner's golfer: the host's clicks that put it on the tee may come (the joiner
  // logs its clubhouse before the host has taken it in).
  void ExpectTheHostToSeeTheJoiner(const Machine& host, const Machine& joiner) {
    ASSERT_EQ(WaitForLog(host, "Clubhouse player joined: ").value_or("none"), joiner.golfer);
  }

  // Both machines start the same game, each playing its own golfer's slot.
  void ExpectTheSameRound(const Machine& host, const Machine& other) {
    const std::optional<std::string> hosted = WaitForLog(host, "Net round started: ");
    const std::optional<std::string> joined = WaitForLog(other, "Net round started: ");
    ASSERT_TRUE(hosted && joined);
    const std::string game =
        "mode 0 on SEDGEFEN, 9 holes from hole 1, golfers " + host.golfer + ", " + other.golfer + "; slot ";
    EXPECT_EQ(*hosted, game + "0 plays here");
    EXPECT_EQ(*joined, game + "1 plays here");
  }
  // Once the round starts nobody else joins the group: each machine's listener is closed and the lobby left; on the
  // online service each pings the other (`ping` holds their addresses' last numbers), on a LAN nobody.
  void ExpectTheGroupClosed(const Machine& host, const Machine& other, std::pair<int, int> ping = {0, 0}) {
    const auto line = [](int peer) {
      return std::string("no listener, lobby left, ") +
             (peer ? "keep-alive ping to 127.0.0." + std::to_string(peer) : std::string("no keep-alive ping"));
    };
    EXPECT_EQ(WaitForLog(host, "Net group closed: ").value_or("none"), line(ping.first));
    EXPECT_EQ(WaitForLog(other, "Net group closed: ").value_or("none"), line(ping.second));
  }

  // An online tournament hole played a turn at a time (the script's gates "swing N" let each swing through): the
  // golfer's next swing awaited, or the card gone once the hole is over. What the card's log line said, if it went.
  // The gate waits for the swing itself, not the turn shown: a network turn takes presses only once its step is
  // agreed, which on a loaded machine comes later than the script's presses would.
  std::optional<std::string> PlayUntilTheCardIsPosted(const Machine& m, int turns) {
    std::optional<std::string> posted;
    for (int turn = 1; turn <= turns && !posted; ++turn) {
      LoadLimit limit(240000, Pids());
      bool up = false;
      while (!(posted = WaitForLog(m, "Tournament card posted: ", 0)) &&
             !(up = WaitForLogLines(m, "Swing awaited: ", static_cast<size_t>(turn), 0).size() ==
                    static_cast<size_t>(turn)) &&
             !limit.Expired())
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
      if (!posted && !up) break;
      if (!posted) Open("swing " + std::to_string(turn));
    }
    return posted;
  }

  // On a LAN: the joiner (machines_[0]) waits in the lobby, the host (machines_[1]) makes the game "Tuesday", the
  // joiner joins it and the host tees off: the same round starts on both. The joiner then plays `joinerThen`; each
  // machine gets its further settings.
  void StartLanRound(const std::string& joinerThen = "", const std::vector<std::string>& joinerEnv = {},
                     const std::vector<std::string>& hostEnv = {}, const std::string& hostThen = "") {
    StartLanGroup({joinerThen}, hostThen, {}, joinerEnv, hostEnv);
  }
  // The same with as many joiners as `joinersThen` has scripts ("joiner", "joiner2", ... at 127.0.0.3 and on,
  // machines_[0] and on, each in the lobby before the game is made and joining it in turn; the host is the last
  // machine), and a game of the type `type` when it is given. The host puts every joiner on the tee and tees off.
  static std::string JoinerName(size_t i) { return i == 0 ? "joiner" : "joiner" + std::to_string(i + 1); }
  void StartLanGroup(const std::vector<std::string>& joinersThen, const std::string& hostThen = "",
                     const GameType& type = {}, const std::vector<std::string>& joinerEnv = {},
                     const std::vector<std::string>& hostEnv = {}) {
    ASSERT_NE(Installation()[0], '!') << Installation();
    // No demonstration round: on a loaded machine the main menu may sit idle long enough for one before the first
    // click.
    const std::vector<std::string> args = {"/NOINTRO", "/NODEMO"};
    // Network on the main menu, LAN.
    const std::vector<ScreenClick> lan = {{"Game started", kNetworkButton}, {"Net connection screen opened", kLanChoice}};
    const size_t joiners = joinersThen.size();
    for (size_t i = 0; i < joiners; ++i) {
      const std::string name = JoinerName(i);
      Start(name, 3 + static_cast<int>(i),
            ClicksOnScreens(name, lan) + Await(name + " listed") + "1000 click " + kFirstGameRow + "\n+2000 click " +
                kCreateButton + "\n" + joinersThen[i],
            0, args, joinerEnv);
      ASSERT_NO_FATAL_FAILURE(PassScreenGates(machines_[i], name, lan));
      ASSERT_TRUE(WaitForLog(machines_[i], "Net games lobby opened: "));
    }
    // Every joiner's golfer goes on the tee: the Pro Shop's first row, Add, as often as there are joiners, each
    // time once the last has been taken (a click while the last one's sound plays is not).
    std::string onTee;
    for (size_t i = 0; i < joiners; ++i)
      onTee += (i ? Await("host tee " + std::to_string(i)) : std::string()) + "2000 click " + kFirstProShopRow +
               "\n+2000 click " + kAddButton + "\n";
    Start("host", 2,
          ClicksOnScreens("host", lan) + Await("host lobby") + CreateGame("host", "Tuesday", "1000") +
              TypeClicks("host", type.clicks) + Await("joined") + onTee + Await("host tee " + std::to_string(joiners)) +
              "1000 click " + kTeeOffButton + "\n" +
              hostThen,
          0, args, hostEnv);
    const Machine& host = machines_[joiners];
    ASSERT_NO_FATAL_FAILURE(PassScreenGates(host, "host", lan));
    ASSERT_TRUE(WaitForLog(host, "Net games lobby opened: "));
    Open("host lobby");
    ASSERT_NO_FATAL_FAILURE(ChooseType(host, "host", type.clicks, type.name));
    ASSERT_EQ(WaitForLog(host, "Clubhouse opened: ").value_or("none"), "hosting");
    for (size_t i = 0; i < joiners; ++i) {
      ASSERT_NO_FATAL_FAILURE(JoinListedGame(machines_[i], JoinerName(i), "Tuesday"));
      ASSERT_EQ(WaitForLogLines(host, "Clubhouse player joined: ", i + 1).size(), i + 1);
    }
    Open("joined");
    for (size_t i = 1; i <= joiners; ++i) {
      ASSERT_EQ(WaitForLogLines(host, "Clubhouse tee: ", i).size(), i);
      Open("host tee " + std::to_string(i));
    }
    // The same game on every machine, each playing its own golfer's slot: the host the first, the joiners in turn.
    std::string golfers = host.golfer;
    for (size_t i = 0; i < joiners; ++i) golfers += ", " + machines_[i].golfer;
    const std::string game = (type.round.empty() ? "mode 0 on SEDGEFEN, 9 holes from hole 1" : type.round) +
                             ", golfers " + golfers + "; slot ";
    EXPECT_EQ(WaitForLog(host, "Net round started: ").value_or("none"), game + "0 plays here");
    for (size_t i = 0; i < joiners; ++i)
      EXPECT_EQ(WaitForLog(machines_[i], "Net round started: ").value_or("none"),
                game + std::to_string(i + 1) + " plays here");
  }

  // Whether the machine's program has ended; one that ended by itself is collected and noted.
  static bool Ended(const Machine& m) {
    if (m.pid <= 0) return true;
    int status = 0;
    const pid_t ended = waitpid(m.pid, &status, WNOHANG);
    if (ended == 0) return false;
    if (ended == m.pid) m.endedOnItsOwn = status;
    m.pid = 0;
    return true;
  }
  // The last lines of a file (a program's output), to tell why it ended.
  static std::string Tail(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.substr(text.size() > 4000 ? text.size() - 4000 : 0);
  }
  // Whether the machine's program ended within `seconds` (its id is 0 then).
  static bool WaitForExit(Machine& m, int seconds) {
    LoadLimit limit(seconds * 1000, {m.pid});
    while (waitpid(m.pid, nullptr, WNOHANG) == 0) {
      if (limit.Expired()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    m.pid = 0;
    return true;
  }

  // The LAN lobby's broadcast port and the game port of this run only, so that runs side by side do not meet.
  static const PortLease& LanPortLease() {
    static const PortLease lease(2);
    return lease;
  }

  // The last line of a machine's script that hands its input to the test: what the test then says to it (Say) is
  // played as it comes. The pipe is held open by the test until the machine is closed.
  std::string FollowPipe(const std::string& name) {
    const fs::path pipe = dir_ / (name + ".pipe");
    if (mkfifo(pipe.c_str(), 0600) != 0) return "";
    // Read and write: the open does not wait for the machine, and what is said before it reads waits in the pipe.
    const int fd = open(pipe.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return "";
    pipes_[name] = fd;
    return "follow " + pipe.string() + "\n";
  }
  // Lines of script played on the machine from now (each line's time counts from when it is read).
  void Say(const std::string& name, const std::string& lines) {
    const auto pipe = pipes_.find(name);
    if (pipe == pipes_.end()) return;
    for (size_t done = 0; done < lines.size();) {
      const ssize_t n = write(pipe->second, lines.data() + done, lines.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }

  // A gate of the scripts: its `await` line, and opening it.
  std::string Await(const std::string& gate) const { return "await " + (dir_ / gate).string() + "\n"; }
  void Open(const std::string& gate) const { std::ofstream(dir_ / gate) << "open\n"; }

  // The new game dialog's type stepped from "Stroke front 9" `count` times (16 round to "Tournament"), then its
  // Ok. A click that comes while the row's last click still sounds is not taken (on a loaded machine the sound
  // outlasts any fixed pause), so each click waits at a gate of its own that ChooseType opens once the last has
  // changed the type.
  static constexpr int kClicksToTournament = 16;
  std::string TypeClicks(const std::string& name, int count) const {
    std::string clicks = count > 0 ? std::string("+400 click ") + kGameTypeChoice + "\n" : std::string();
    for (int i = 1; i < count; ++i)
      clicks += Await(name + " type " + std::to_string(i)) + "400 click " + kGameTypeChoice + "\n";
    if (count == 0) return std::string("+1000 click ") + kNewGameOk + "\n";
    return clicks + Await(name + " type " + std::to_string(count)) + "1000 click " + kNewGameOk + "\n";
  }
  std::string TournamentTypeClicks(const std::string& name) const { return TypeClicks(name, kClicksToTournament); }
  // The lobby's Create `at` after what came before, and the game's name typed once its dialog is up (a gate
  // "<name> new game" that NameTheGame opens): on a loaded machine the dialog may come later than any fixed pause,
  // and its Ok is refused while the name is empty.
  std::string CreateGame(const std::string& name, const std::string& game, const std::string& at = "+1000") const {
    return at + " click " + kCreateButton + "\n" + Await(name + " new game") + "500 type " + game + "\n";
  }
  void NameTheGame(const Machine& m, const std::string& name) {
    ASSERT_TRUE(WaitForLog(m, "New game dialog opened").has_value()) << name << ": no new game dialog";
    Open(name + " new game");
  }
  // The game named (see CreateGame), then its type chosen.
  void ChooseType(const Machine& m, const std::string& name, int count, const std::string& type) {
    ASSERT_NO_FATAL_FAILURE(NameTheGame(m, name));
    std::vector<std::string> chosen;
    for (int i = 1; i <= count; ++i) {
      chosen = WaitForLogLines(m, "New game type chosen: ", static_cast<size_t>(i));
      ASSERT_EQ(chosen.size(), static_cast<size_t>(i)) << "click " << i << " on the game type was not taken";
      Open(name + " type " + std::to_string(i));
    }
    if (count > 0) EXPECT_EQ(chosen.back(), type);
  }
  void ChooseTournament(const Machine& m, const std::string& name) {
    ChooseType(m, name, kClicksToTournament, "Tournament");
  }

  // A click on a screen that comes only after a click before has been handled: the log line that says it is up,
  // and the point clicked on it.
  struct ScreenClick {
    const char* shown;
    const char* point;
  };
  // The script of clicks that each wait at a gate of their own until their screen is up (PassScreenGates opens
  // them), so that no click lands on the screen before however slowly the machine goes.
  std::string ClicksOnScreens(const std::string& name, const std::vector<ScreenClick>& clicks) const {
    std::string script;
    for (size_t i = 0; i < clicks.size(); ++i)
      script += Await(name + " screen " + std::to_string(i)) + "2000 click " + clicks[i].point + "\n";
    return script;
  }
  void PassScreenGates(const Machine& m, const std::string& name, const std::vector<ScreenClick>& clicks) {
    for (size_t i = 0; i < clicks.size(); ++i) {
      ASSERT_TRUE(WaitForLog(m, clicks[i].shown).has_value()) << name << ": no \"" << clicks[i].shown << "\"";
      Open(name + " screen " + std::to_string(i));
    }
  }
  // Over the telephone line: Network on the main menu, Modem, Host and Ok in the host's game dialog; the caller's
  // Dial (the first entry of the demo phone book is shown). Both machines dial and answer under `ModemLine`.
  static std::vector<ScreenClick> ModemHostClicks() {
    return {{"Game started", kNetworkButton},
            {"Net connection screen opened", kModemChoice},
            {"Modem play opened", kHostButton},
            {"Modem game dialog opened", kHostDialogOk}};
  }
  static std::vector<ScreenClick> ModemCallerClicks() {
    return {{"Game started", kNetworkButton},
            {"Net connection screen opened", kModemChoice},
            {"Modem play opened", kDialButton}};
  }
  std::vector<std::string> ModemLine() const {
    return {"WINAPI_MODEM_FOLDER=" + dir_.string(), "WINAPI_MODEM_NUMBER=555-0101"};
  }

  fs::path dir_;
  std::vector<Machine> machines_;
  lobbyd::Lobby lobby_;
  lobbyd::LobbyServer server_{&lobby_};
  uint16_t port_ = 0;
  std::map<std::string, int> pipes_;  // machine name -> the write end of the pipe its script follows
  std::string morePorts_;  // further ports of the machines' port map (",80=N")
  std::map<std::string, std::string> tourCards_;  // machine name -> the text of its tour card
  // Changes a machine's copy of the installation (its name, its folder) before it starts.
  std::function<void(const std::string&, const fs::path&)> beforeStart_;
};

}  // namespace netplay
