#include "soak/player.h"

#include <signal.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace soak {
namespace fs = std::filesystem;
namespace {

constexpr int kSpace = 0x20, kReturn = 0x0D, kEscape = 0x1B, kTab = 0x09, kBack = 0x08, kLeft = 0x25, kUp = 0x26,
              kRight = 0x27, kDown = 0x28, kShift = 0x10, kControl = 0x11, kAlt = 0x12, kF1 = 0x70, kF4 = 0x73;

// The ways back every screen is tried with after its own (WaysBack).
constexpr size_t kUsualWaysBack = 6;

// Screens of the front end by the signature of their title (TitleSignature), as the demo installation draws them.
struct KnownScreen {
  const char* name;
  const char* signature;
};
const KnownScreen kScreens[] = {
#include "soak/screens.inc"
};

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The three-click meter's needle as a person learns its pace, timed from the swing's first press (ms): when to press
// for `power` of full on its way up, and when it is back at the start after that press. `pace` 0 for a full swing's
// club, 1 for the short game's, 2 for the putter's (and every club of a golfer of the slowest setting); measured on
// the meter itself.
std::pair<int, int> NeedleTimes(int pace, double power) {
  struct Pace {
    double start, perPower, backAt, backPerMs;
  };
  static const Pace kPaces[] = {{754, 548, 430, 0.94}, {760, 685, 500, 0.97}, {770, 900, 600, 1.0}};
  const Pace& p = kPaces[std::clamp(pace, 0, 2)];
  const int powerAt = static_cast<int>(p.start + p.perPower * std::clamp(power, 0.05, 1.0));
  return {powerAt, powerAt + static_cast<int>(p.backAt + p.backPerMs * (powerAt - 800))};
}

// A key a person presses, more often the game's own.
int SomeKey(Dice& dice, bool inRound) {
  const int letter = 'A' + dice.Below(26), digit = '0' + dice.Below(10), function = kF1 + dice.Below(12);
  const int other = dice.Pick<int>({{0x21, 2}, {0x22, 2}, {0x23, 1}, {0x24, 1}, {0x2D, 1}, {0x2E, 1}, {0x6B, 1},
                                    {0x6D, 1}, {0xBC, 1}, {0xBE, 1}, {0xBD, 1}, {0xBB, 1}});
  if (inRound)
    return dice.Pick<int>({{kSpace, 30}, {kReturn, 8}, {kEscape, 5}, {kLeft, 9}, {kRight, 9}, {kUp, 5}, {kDown, 5},
                           {kTab, 3}, {letter, 8}, {digit, 3}, {function, 4}, {other, 4}, {kBack, 2}});
  return dice.Pick<int>({{kReturn, 12}, {kEscape, 9}, {kTab, 6}, {kLeft, 5}, {kRight, 5}, {kUp, 6}, {kDown, 6},
                         {kSpace, 6}, {letter, 12}, {digit, 4}, {function, 4}, {other, 4}, {kBack, 4}});
}

std::vector<Event> Press(int key, int at = 0, int hold = 30) {
  return {Event{at, Event::kKey, key, 0, 0, 1, true}, Event{at + hold, Event::kKey, key, 0, 0, 1, false}};
}

std::vector<Event> Click(int x, int y, int button = 1, int at = 0, int hold = 60) {
  return {Event{at, Event::kMove, 0, x, y}, Event{at, Event::kButton, 0, x, y, button, true},
          Event{at + hold, Event::kButton, 0, x, y, button, false}};
}

void Append(std::vector<Event>& to, const std::vector<Event>& more) { to.insert(to.end(), more.begin(), more.end()); }

bool Sanitizer(const std::string& said, std::string* what) {
  for (const char* sign : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:", "AddressSanitizer:DEADLYSIGNAL",
                           "ERROR: UndefinedBehaviorSanitizer"}) {
    const size_t at = said.find(sign);
    if (at == std::string::npos) continue;
    const size_t end = said.find('\n', at);
    *what = said.substr(at, std::min<size_t>(end == std::string::npos ? said.size() - at : end - at, 300));
    return true;
  }
  return false;
}

std::string Tail(const std::vector<std::string>& lines, size_t n) {
  std::string text;
  for (size_t i = lines.size() > n ? lines.size() - n : 0; i < lines.size(); ++i) text += lines[i] + "\n";
  return text;
}

}  // namespace

std::string ScreenOfSignature(const std::string& signature) {
  if (signature.empty()) return "no title";
  const KnownScreen* best = nullptr;
  int bestDistance = 1 << 30;
  for (const KnownScreen& s : kScreens) {
    const int d = SignatureDistance(signature, s.signature);
    if (d < bestDistance) bestDistance = d, best = &s;
  }
  if (best && bestDistance <= 24) return best->name;
  return "screen " + signature.substr(0, 10);
}

Player::Player(const Settings& settings, int index, Report* report, Input* input)
    : settings_(settings), index_(index), report_(report), input_(input), machine_(std::make_unique<Machine>(MachineSetup{})) {}

bool Player::Install(const fs::path& master, const std::string& portMap, const std::vector<std::string>& environment) {
  MachineSetup setup;
  setup.program = settings_.program;
  setup.folder = settings_.work / ("machine" + std::to_string(index_));
  const fs::path shm = "/dev/shm";
  std::error_code ec;
  setup.statusFile = (fs::is_directory(shm, ec) ? shm : setup.folder) /
                     ("teebox-soak-" + std::to_string(getpid()) + "-" + std::to_string(index_) + ".status");
  setup.address = 2 + index_;
  setup.portMap = portMap;
  setup.display = settings_.display;
  setup.environment = environment;
  fs::remove_all(setup.folder, ec);
  fs::create_directories(setup.folder, ec);
  fs::copy(master, setup.folder / "drive", fs::copy_options::recursive, ec);
  if (ec) return false;
  // The lobby's help box is taken as read, as in the network tests; everything else starts as installed.
  std::ofstream(setup.folder / "registry.txt") << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ZO Vodoro\\Zarvo Velmarth 99\\Network]\n"
                                                  "\"DoHelp\"=dword:00000000\n";
  machine_ = std::make_unique<Machine>(setup);
  trace_.open(setup.folder / "trace.txt");
  return true;
}

double Player::Unstarved(Clock::time_point since, uint64_t delayThen, Clock::time_point now) const {
  // The real time since then less the time the machine kept the program's threads waiting for a processor: a limit
  // in it is the program's own time, which a loaded machine stretches as it stretches the program.
  const uint64_t delay = machine_->RunDelayNs();
  return Ms(now - since) - (delay - std::min(delay, delayThen)) / 1e6;
}

bool Player::Delivered() const {
  // The person goes on once the program has had what was given: a slow program is not given input faster than it
  // takes it (a step's choice would otherwise meet a screen that the input before it had not yet changed).
  const status::Record* r = machine_->Status();
  return !input_->Counted() || !r || r->scriptDelivered.load() >= sent_;
}

uint64_t Player::Counters() const {
  const status::Record* r = machine_->Status();
  if (!r) return 0;
  return r->frames.load() + r->mainLooks.load() + r->mainTaken.load() + r->inputPolls.load();
}

int Player::Width() const {
  if (!picture_.Empty()) return picture_.width;
  const status::Record* r = machine_->Status();
  return r && r->screenWidth.load() > 0 ? r->screenWidth.load() : 800;
}
int Player::Height() const {
  if (!picture_.Empty()) return picture_.height;
  const status::Record* r = machine_->Status();
  return r && r->screenHeight.load() > 0 ? r->screenHeight.load() : 600;
}
std::pair<int, int> Player::Scaled(int x, int y) const { return {x * Width() / 800, y * Height() / 600}; }

bool Player::MainMenuBare() const {
  if (picture_.Empty()) return false;
  const auto [x, y] = Scaled(480, 300);
  if (x >= picture_.width || y >= picture_.height) return false;
  // The panel's dark blue (16, 32, 58); a box over it is lighter or darker.
  const uint8_t* p = picture_.At(x, y);
  const auto near = [](int v, int want) { return v >= want - 6 && v <= want + 6; };
  return near(p[0], 16) && near(p[1], 32) && near(p[2], 58);
}

std::string Player::Context() const {
  std::string c = PhaseName(track_.phase);
  if (track_.phase == Phase::kRound) {
    c += std::string(" ") + ModeName(track_.mode);
    if (!track_.turn.empty()) c += ", turn " + track_.turn;
    if (track_.swingAwaited) c += ", swing awaited";
    c += ", hole " + std::to_string(track_.hole);
  } else if (track_.phase == Phase::kMenus) {
    c += ", " + screen_;
  }
  return c;
}

void Player::Fail(const std::string& invariant, const std::string& detail) {
  Failure f;
  f.invariant = invariant;
  f.machine = index_;
  f.step = step_;
  f.detail = detail + " [" + Context() + "]";
  if (!picture_.Empty() && savedPictures_ < 40) {
    f.picture = (settings_.work / ("failure" + std::to_string(index_) + "-" + std::to_string(step_) + ".ppm")).string();
    WritePicture(picture_, f.picture);
    ++savedPictures_;
  }
  f.logTail = Tail(lines_, 12);
  report_->Fail(std::move(f));
}

void Player::Start(Clock::time_point now) {
  track_ = Track{};
  lines_.clear();
  gameStarted_ = false;
  heldKeys_.clear();
  heldButton_ = 0;
  away_ = false;
  asked_ = Asked::kNothing;
  pending_ = false;
  raises_ = 0;
  sent_ = 0;
  pressSinceTurn_ = false;
  pressDueAt_ = lastLogRead_ = Clock::time_point{};
  picture_ = Picture{};
  cells_ = Cells{};
  moving_.clear();
  stuckSteps_ = 0;
  stuckSince_ = now;
  probing_ = false;
  cardsCompared_ = false;
  chatUnsent_ = false;
  dialogsUp_ = boxesUp_ = 0;
  modal_ = false;
  if (road_ && road_->name != "main menu") road_.reset();
  replayStarted_ = resumed_ = false;
  PutFaults();
  if (!machine_->Start()) {
    Fail("the program starts", "it could not be started");
    restartAt_ = now + std::chrono::seconds(30);
    return;
  }
  started_ = true;
  startedAt_ = now;
  delayAtStart_ = 0;
  boxesAtStart_ = 0;
  report_->Reached("program started (run " + std::to_string(machine_->Runs()) + (machine_->Runs() > 1 ? ", again)" : ")"));
  nextAt_ = now;
}

void Player::Tick(Clock::time_point now) {
  if (!machine_->Running()) {
    if (now >= restartAt_) Start(now);
    return;
  }
  if (std::optional<Ending> ending = machine_->Ended()) {
    // Its closing lines may have come after the last look at the log: they are read before its end is judged.
    ReadLog(now);
    OnEnded(*ending, now);
    return;
  }
  ReadLog(now);
  if (!machine_->Ready()) {
    // A program that never comes to take input has hung in its start (time the machine kept it waiting aside).
    if (delayAtStart_ == 0) delayAtStart_ = machine_->RunDelayNs() + 1;
    const double unstarved = Unstarved(startedAt_, delayAtStart_, now);
    if (unstarved > settings_.startMs) {
      Fail("no hang", "the program showed nothing for " + std::to_string(static_cast<int>(unstarved)) +
                          " ms after its start");
      machine_->Kill();
      restartAt_ = now + std::chrono::seconds(1);
    }
    return;
  }
  CheckRecord(now);
  CheckAnswer(now);
  if (track_.gameEnded && Ms(now - gameEndedAt_) > 600000) {
    Fail("no hang", "the process did not end within ten minutes after the game ended");
    Stop(SIGKILL, now, "hung at its end");
    return;
  }
  if (asked_ == Asked::kTerminate || asked_ == Asked::kClose) {
    // A program asked to end ends in its own way; a terminate must end it.
    const double unstarved = Unstarved(askedAt_, delayAtAsk_, now);
    // (the game that has ended is winding up: the leak checker's pass runs in a process of its own, whose waits do
    // not count in the program's run delay)
    if (asked_ == Asked::kTerminate && unstarved > 30000 && !track_.gameEnded) {
      Fail("no hang", "SIGTERM did not end the program within 30 s of unstarved time");
      machine_->Kill();
      restartAt_ = now + std::chrono::seconds(1);
      return;
    }
    if (asked_ == Asked::kTerminate) return;
  }
  if (now < nextAt_ || !input_->Done() || !Delivered()) return;
  Act(now);
}

void Player::ReadLog(Clock::time_point now) {
  // A line read now may have been written before a press given since the last read was played: that press may
  // belong to the turn the line begins, and is kept.
  const bool pressMayFollow = pressDueAt_ >= lastLogRead_ || !Delivered();
  lastLogRead_ = now;
  const auto newTurn = [&] {
    if (!pressMayFollow) pressSinceTurn_ = false;
  };
  for (std::string line : machine_->NewLogLines()) {
    if (settings_.Fault("hole-open")) {
      // The program as if it never left the first hole: no hole's card, every turn on hole 1.
      if (line.rfind("Hole card: ", 0) == 0) continue;
      if (const size_t on = line.find(" on hole "); on != std::string::npos &&
          (line.rfind("Golfer to play: ", 0) == 0 || line.rfind("Swing awaited: ", 0) == 0)) {
        const size_t end = line.find_first_not_of("0123456789", on + 9);
        line.replace(on + 9, (end == std::string::npos ? line.size() : end) - on - 9, "1");
      }
    }
    lines_.push_back(line);
    const Phase before = track_.phase;
    const bool wasRound = track_.phase == Phase::kRound;
    const std::string what = track_.Take(line);
    if (!what.empty()) report_->Reached(what);
    if (line.rfind("Game started", 0) == 0) {
      gameStarted_ = true;
      CheckStartFiles();
    }
    // A damaged file is told whenever the program meets it: at the start, on the Golfers, Saved Games and
    // Highlights screens, in a round.
    if (TellsDamage(line)) Fail("files whole and readable at the next start", "the program logged \"" + line + "\"");
    if (line.rfind("Golfers screen opened", 0) == 0) report_->Checked("files whole and readable at the next start");
    if (line.rfind("Round started", 0) == 0 || line.rfind("Net round started", 0) == 0) {
      saveTries_ = 0;
      shotSavedThisRound_ = resumed_ = false;
      roundSwings_ = 0;
    }
    if (line.rfind("Saved game resumed", 0) == 0) {
      resumed_ = true;
      saveTries_ = 0;
      shotSavedThisRound_ = false;
      roundSwings_ = 0;
      if (resumeDue_) report_->Reached("played: a saved game resumed");
      resumeDue_ = false;
      if (goal_ == Goal::kSavedGame) goal_ = Goal::kRound;  // and played out
    }
    // A chat line typed and not sent takes the next turn's keys (the swing's Space too).
    for (const char* edit : {"Chat edit line taken up again: ", "Chat edit line set aside: "})
      if (line.rfind(edit, 0) == 0) chatUnsent_ = line.find_first_not_of(' ', std::strlen(edit)) != std::string::npos;
    if (line.rfind("Chat line: ", 0) == 0 || line.rfind("Round ended", 0) == 0) chatUnsent_ = false;
    if (line.rfind("Dialog opened", 0) == 0) {
      ++dialogsUp_;
      // Titled, or told by the line before it (a message's text).
      modalWhat_ = line.size() > std::strlen("Dialog opened: ") ? line.substr(std::strlen("Dialog opened: "))
                   : lines_.size() > 1 ? lines_[lines_.size() - 2] : "";
      report_->Reached("dialog: " + modalWhat_.substr(0, 40));
    }
    if (line.rfind("Dialog closed", 0) == 0 && dialogsUp_ > 0) --dialogsUp_;
    if (line.rfind("Highlight shot playing", 0) == 0) {
      replayStarted_ = true;
      replayDue_ = false;
    }
    if (what == "replay ended" && replayStarted_) {
      replayStarted_ = false;
      report_->Reached("played: a replay watched");
      if (goal_ == Goal::kHighlights) goalUntil_ = step_;  // watched: something else next
    }
    // A mulligan takes its swing back (a golfer may have any number of them): the hole's count is of the swings that
    // stand.
    if (line.rfind("After-shot choice Mulligan: ", 0) == 0 && track_.LocalTurn()) {
      int& swings = track_.swings[std::to_string(track_.slot) + "|" + std::to_string(track_.hole)];
      swings = std::max(0, swings - 1);
    }
    if (line.rfind("Hole card: ", 0) == 0) report_->Reached(track_.network ? "played: a network hole finished" : "played: a hole finished");
    if (line.rfind("Round card: ", 0) == 0 && track_.roundCard.size()) {
      // Played out: every hole of the demo course has its strokes on the card (a round longer than the demo ends at
      // the next hole, which does not load).
      bool whole = true;
      for (size_t at = 0; at <= track_.roundCard.size();) {
        const size_t end = std::min(track_.roundCard.find("; ", at), track_.roundCard.size());
        std::istringstream golfer(track_.roundCard.substr(at, end - at));
        std::vector<std::string> words;
        for (std::string w; golfer >> w;) words.push_back(w);
        int played = 0;
        // The cells follow the name: the first `holes` of them must be numbers.
        // ("left": a golfer of a network round whose machine left it there)
        size_t cells = 0;
        for (size_t i = words.size();
             i-- > 0 && (words[i] == "-" || words[i] == "left" || std::isdigit(static_cast<unsigned char>(words[i][0])));)
          ++cells;
        for (size_t i = words.size() - cells; i < words.size() && played < settings_.holes; ++i, ++played)
          if (words[i] == "-") whole = false;
        if (cells == 0) whole = false;
        at = end + 2;
      }
      // (and the demo's last hole finished here: a card shows the strokes of a hole left half played too)
      // A game of holes won (skins, match play, four-ball, foursomes) marks a hole's winner only: its last hole's
      // card tells it played out.
      const int m = track_.mode;
      if (m == 3 || m == 7 || m == 8 || m == 9) whole = true;
      whole = whole && track_.holesFinished > 0 && track_.lastHoleCarded >= settings_.holes;
      track_.roundFinished = whole;
      if (whole) report_->Reached(track_.network ? "played: a network round ended" : "played: a round finished");
    }
    if (track_.phase == Phase::kRound && !wasRound) newTurn();
    if (line.rfind("Golfer to play: ", 0) == 0) {
      const std::string key = std::to_string(track_.slot) + "/" + std::to_string(track_.hole);
      if (key != lastTurnKey_) newTurn();
      lastTurnKey_ = key;
      // Space held from before counts as pressed (it repeats).
      pressSinceTurn_ = pressSinceTurn_ || heldKeys_.count(kSpace) || (heldButton_ && OnMeter(pointerX_, pointerY_));
    }
    if (line.rfind("Game ended", 0) == 0) gameEndedAt_ = now;
    if (line.rfind("Net round started", 0) == 0) netRoundStep_ = step_;
    if (line.rfind("Null service calls: ", 0) == 0) {
      report_->Checked("null service calls");
      if (track_.nullCalls != "none") Fail("null service calls", "the log says \"" + line + "\"");
    }
    if (track_.roundEnded && wasRound && before == Phase::kRound) CompareCards();
  }
}

void Player::CheckRecord(Clock::time_point now) {
  (void)now;
  const status::Record* r = machine_->Status();
  if (!r) return;
  const uint64_t raises = r->priorityRaises.load();
  if (raises > raises_) {
    for (uint64_t i = raises_; i < raises; ++i) {
      if (!track_.LocalTurn()) continue;
      report_->Checked("no swing without a press");
      if (!pressSinceTurn_)
        Fail("no swing without a press", "a swing of this machine's golfer started with no press of Space or on the "
                                         "meter since the turn began or the last swing");
      pressSinceTurn_ = false;
      ++roundSwings_;
      // A hole ends at the stroke limit: a golfer who swings on and on there was never stopped. Each golfer's
      // swings on each hole count apart (two golfers of this machine take turns on the same hole).
      const int swings = track_.CountSwing();
      if (track_.mode == 1 || track_.mode == 10) continue;  // practice and the range have no limit
      report_->Checked("a round that is played ends");
      if (swings == 19)
        Fail("a round that is played ends", "golfer " + std::to_string(track_.slot) + " still plays hole " +
                                                std::to_string(track_.hole) + " after " + std::to_string(swings) + " swings");
    }
    raises_ = raises;
    pressSinceTurn_ = false;
  }
  const uint64_t boxes = r->messageBoxes.load();
  if (boxes > boxesAtStart_) {
    const std::string box = machine_->LastBox();
    report_->Reached("message box: " + box.substr(0, box.find('\t')) + ": " + box.substr(box.find('\t') + 1, 60));
    report_->Checked("files whole and readable at the next start");
    if (!gameStarted_) Fail("files whole and readable at the next start", "a box at the start: \"" + box + "\"");
    else if (TellsDamage(box)) Fail("files whole and readable at the next start", "a box: \"" + box + "\"");
    boxesAtStart_ = boxes;
  }
}

void Player::CheckAnswer(Clock::time_point now, bool judge) {
  if (!pending_ || now < pendingSince_) return;
  // Once the game has ended the process only winds up (the leak checker's pass among it): it takes no more input.
  if (track_.gameEnded) {
    pending_ = false;
    return;
  }
  if (Counters() != pendingCounters_) {
    pending_ = false;
    report_->Checked("no hang");
    return;
  }
  const double unstarved = Unstarved(pendingSince_, pendingDelay_, now);
  const uint64_t cpu = machine_->CpuNs();
  // Busy or blocked by the share of its own (unstarved) time it ran: on a loaded machine its share of the real time
  // is small however busy it is. A thread that runs or waits for a processor now is busy too: the wait it is in
  // shows in the run delay only once it ends.
  const bool busy = (cpu - std::min(cpu, pendingCpu_)) / 1e6 > 0.3 * unstarved || machine_->Runnable();
  if (!judge || unstarved < (busy ? settings_.busyHangMs : settings_.hangMs)) {
    // An answer slower than a tenth of the limit is followed: a hang is then told with how it came about.
    if (unstarved >= settings_.hangMs / 10) NoteSlowAnswer(now, unstarved, cpu);
    return;
  }
  pending_ = false;
  std::ostringstream detail;
  detail << (frozen_ ? "the frozen program: " : "") << "no picture, queue look or input poll for " << static_cast<int>(unstarved) << " ms of unstarved time after input ("
         << (busy ? "busy" : "blocked") << "); its threads: " << machine_->Threads();
  // Input handed over that its window's thread did not take within its limit: a wait of the hand-over, not another.
  if (const status::Record* r = machine_->Status()) detail << "; slow hand-overs " << r->scriptSlow.load();
  if (std::ifstream load("/proc/loadavg"); load) {
    std::string average;
    std::getline(load, average);
    detail << "; load " << average;
  }
  detail << HungStacks();
  if (!pendingHistory_.empty()) {
    const std::filesystem::path history = machine_->Folder() / ("hang-" + std::to_string(step_) + ".txt");
    std::ofstream out(history);
    for (const std::string& line : pendingHistory_) out << line << "\n";
    detail << "; its threads meanwhile: " << history.string();
  }
  Fail("no hang", detail.str());
  // Then it is ended and started again.
  Stop(SIGKILL, now, "hung");
}

void Player::NoteSlowAnswer(Clock::time_point now, double unstarved, uint64_t cpu) {
  const std::string threads = machine_->ThreadTimes();
  // Only the times change on every look: a line is kept when a thread's state or wait changed, or every half second.
  std::string states;
  for (size_t at = 0; at < threads.size();) {
    const size_t end = std::min(threads.find("; ", at), threads.size());
    const std::string one = threads.substr(at, end - at);
    states += one.substr(0, one.rfind(' ')) + ";";
    at = end + 2;
  }
  const int ms = static_cast<int>(Ms(now - pendingSince_));
  if ((states == pendingLast_ && !pendingHistory_.empty() && ms - pendingNoted_ < 500) || pendingHistory_.size() >= 4000)
    return;
  pendingLast_ = states;
  pendingNoted_ = ms;
  std::ostringstream line;
  line << ms << " ms after input, " << static_cast<int>(unstarved) << " unstarved, "
       << (cpu - std::min(cpu, pendingCpu_)) / 1000000 << " ms on a processor: " << threads;
  pendingHistory_.push_back(line.str());
}

std::string Player::HungStacks() {
  // Where each thread waits in the program, before it is killed: the kernel's names do not say for what. It is
  // stopped first, so that the stacks show where it was found, not where it had got to once the debugger was up.
  machine_->Signal(SIGSTOP);
  const std::filesystem::path stacks = machine_->Folder() / ("stacks-" + std::to_string(step_) + ".txt");
  return "; stacks: " + (machine_->Stacks(stacks) ? stacks.string() : std::string("none taken"));
}

void Player::Stop(int signal, Clock::time_point now, const char* why) {
  report_->Reached(std::string("program stopped: ") + why);
  trace_ << step_ << " [" << Context() << "] stop: " << why << "\n";
  askedAt_ = now;
  delayAtAsk_ = machine_->RunDelayNs();
  if (signal == SIGKILL) {
    asked_ = Asked::kKill;
    machine_->Signal(SIGKILL);
  } else if (signal == SIGTERM) {
    asked_ = Asked::kTerminate;
    machine_->Signal(SIGTERM);
  }
  heldKeys_.clear();
  heldButton_ = 0;
}

void Player::OnEnded(const Ending& ending, Clock::time_point now) {
  report_->Checked("no crash or sanitizer report");
  std::string what;
  if (Sanitizer(ending.said, &what)) Fail("no crash or sanitizer report", "the sanitizer said: " + what);
  const bool killed = asked_ == Asked::kKill && ending.Signal() == SIGKILL;
  if (!killed && !(ending.Exited() && ending.Code() == 0)) {
    std::string last = ending.said.substr(ending.said.size() > 300 ? ending.said.size() - 300 : 0);
    Fail("no crash or sanitizer report", "the program ended with " + ending.Describe() + "; its last words: " + last);
  }
  if (asked_ == Asked::kTerminate) report_->Checked("no hang");
  const bool orderly = !killed && ending.Exited() && ending.Code() == 0;
  if (orderly) {
    report_->Checked("null service calls");
    if (!track_.nullLine) Fail("null service calls", "the program ended with no \"Null service calls:\" line");
  }
  CheckFilesAfterEnd(orderly);
  report_->Reached(std::string("program ended: ") + (killed ? "killed" : ending.Describe()));
  track_.phase = Phase::kDown;
  started_ = false;
  pending_ = false;
  asked_ = Asked::kNothing;
  Dice dice(settings_.seed, static_cast<uint64_t>(index_), step_, 7);
  restartAt_ = now + std::chrono::milliseconds(dice.Spread(300, 4000));
}

void Player::CheckFilesAfterEnd(bool orderly) {
  // A save is whole or not there: after an orderly end no temporary file of one is left beside its target, and
  // every saved game begins as one.
  std::error_code ec;
  for (fs::recursive_directory_iterator it(machine_->Drive(), ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind("game", 0) == 0 && it->path().extension() == ".dat" && it->path().parent_path().filename() == "SAVEGAME") {
      report_->Checked("files whole and readable at the next start");
      char head[4] = {};
      std::ifstream(it->path(), std::ios::binary).read(head, sizeof head);
      if (std::string(head, 4) != "TBSG")
        Fail("files whole and readable at the next start", "the saved game " + it->path().string() + " is not whole");
    }
    if (name.find(".~sv") == std::string::npos) continue;
    if (orderly) Fail("files whole and readable at the next start", "a save's temporary file was left: " + it->path().string());
  }
  const fs::path registry = machine_->Setup().folder / "registry.txt";
  report_->Checked("files whole and readable at the next start");
  if (fs::exists(registry.string() + ".bad", ec))
    Fail("files whole and readable at the next start", "the registry file did not read (" + registry.string() + ".bad)");
}

void Player::CheckStartFiles() {
  // What the program said while it started was looked at line by line as it came (TellsDamage).
  report_->Checked("files whole and readable at the next start");
}

bool Player::TellsDamage(const std::string& line) const {
  std::string lower = line;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  bool told = false;
  for (const char* word : {"damaged", "corrupt", "cannot read", "could not read", "not valid", "unreadable"})
    told = told || lower.find(word) != std::string::npos;
  if (!told) return false;
  // A hole the demo course does not have: "HOLEnn" past its holes.
  for (size_t at = lower.find("hole"); at != std::string::npos; at = lower.find("hole", at + 4)) {
    const int n = std::atoi(lower.c_str() + at + 4);
    if (n > settings_.holes && std::isdigit(static_cast<unsigned char>(lower[at + 4]))) return false;
  }
  return true;
}

std::string Player::PlayedCard(const std::string& card) const {
  // Each golfer's name and the cells of the demo course's holes: past them a machine that ended the round at the first
  // hole the course lacks is marked as having left it on the others' cards.
  std::string played;
  for (size_t at = 0; at <= card.size();) {
    const size_t end = std::min(card.find("; ", at), card.size());
    std::istringstream golfer(card.substr(at, end - at));
    std::vector<std::string> words;
    for (std::string w; golfer >> w;) words.push_back(w);
    size_t cells = 0;
    for (size_t i = words.size();
         i-- > 0 && (words[i] == "-" || words[i] == "left" || std::isdigit(static_cast<unsigned char>(words[i][0])));)
      ++cells;
    const size_t keep = words.size() - cells + std::min<size_t>(cells, static_cast<size_t>(settings_.holes));
    for (size_t i = 0; i < keep; ++i) played += words[i] + " ";
    played += "; ";
    at = end + 2;
  }
  return played;
}

void Player::CompareCards() {
  // Every machine of a network round played out keeps the same card (one that left it early has a shorter one).
  if (peers_.empty() || !track_.network || !track_.roundFinished) return;
  for (Player* other : peers_) {
    if (other == this || !other->track_.roundEnded || !other->track_.network || !other->track_.roundFinished) continue;
    report_->Checked("equal cards on every machine of a network round");
    // The round's card as each program wrote it at the end, where both did; else the strokes the choices counted.
    const bool written = !track_.roundCard.empty() && !other->track_.roundCard.empty();
    if (written && PlayedCard(track_.roundCard) != PlayedCard(other->track_.roundCard)) {
      Fail("equal cards on every machine of a network round", "machine " + std::to_string(index_) + " wrote \"" +
                                                                  track_.roundCard + "\"; machine " +
                                                                  std::to_string(other->index_) + " \"" +
                                                                  other->track_.roundCard + "\"");
    } else if (!written && other->track_.card != track_.card) {
      std::string mine, theirs;
      for (const auto& [k, v] : track_.card) mine += k + "=" + std::to_string(v) + " ";
      for (const auto& [k, v] : other->track_.card) theirs += k + "=" + std::to_string(v) + " ";
      Fail("equal cards on every machine of a network round",
           "machine " + std::to_string(index_) + " has " + mine + "; machine " + std::to_string(other->index_) + " has " + theirs);
    }
  }
}

void Player::Look(Clock::time_point now) {
  Picture shown;
  // The answer to the last input is followed while the picture is awaited (a program that has none yet keeps the
  // soak here for seconds), so that a hang found after it is told with how it came about.
  if (!machine_->Snap(&shown, 3000, [this] { CheckAnswer(Clock::now(), false); })) return;
  const Cells cells = CellsOf(shown);
  // The pointer the game draws moves with the mouse: its cells say nothing.
  std::vector<bool> ignore = moving_;
  MarkAround(cells, pointerX_, pointerY_, 24, &ignore);
  const int changed = ChangedCells(cells_, cells, ignore);
  const bool newLines = lines_.size() != linesAtLook_;
  linesAtLook_ = lines_.size();
  if (changed < 0 || changed >= 30) {
    moving_.assign(cells.mean.size() / 3, false);
  } else if (changed > 0 && changed < 6) {
    // Small changes that come and go are an animation's: they are left out from now on.
    const std::vector<bool> small = MovingCells(cells_, cells);
    for (size_t i = 0; i < small.size() && i < moving_.size(); ++i)
      if (small[i] && !ignore[i]) moving_[i] = true;
  }
  if (changed != 0 || newLines) {
    stuckSteps_ = 0;
    stuckSince_ = now;
  } else {
    ++stuckSteps_;
  }
  picture_ = std::move(shown);
  cells_ = cells;
  spots_ = SpotsOf(picture_);
  signature_ = TitleSignature(picture_, pointerX_, pointerY_);
  const std::string seen = ScreenOfSignature(signature_);
  // A front-end screen seen twice in a row while the log said a round: the round was left without a word (a practice
  // hole left for the network screens).
  const bool known = seen.rfind("screen ", 0) != 0 && seen != "no title";
  if (track_.phase == Phase::kRound && known && seen == lastSeen_) {
    track_.phase = Phase::kMenus;
    track_.turn.clear();
    track_.swingAwaited = false;
    report_->Reached("round left without a line");
  }
  lastSeen_ = seen;
  screen_ = track_.phase == Phase::kMenus ? seen : std::string();
  if (track_.phase == Phase::kMenus) {
    report_->Reached("screen: " + screen_);
    if (screen_ == "Highlights" && replayStarted_) {
      replayStarted_ = false;
      report_->Reached("played: a replay watched");
      if (goal_ == Goal::kHighlights) goalUntil_ = step_;
    }
    if ((screen_ == "Saved Games" || screen_ == "Highlights") && lastScreen_ != screen_)
      report_->Checked("files whole and readable at the next start");
    lastScreen_ = screen_;
    // One picture of each screen not yet known, for the report's reader.
    if (screen_.rfind("screen ", 0) == 0 && screensSaved_.size() < 60 && screensSaved_.insert(screen_).second)
      WritePicture(picture_, (settings_.work / (screen_.substr(7) + ".ppm")).string());
  }
}

bool Player::OnMeter(int x, int y) const {
  // The meter's ring and its start button, at the foot of the shot controls (the round's 640 x 480).
  const int w = Width(), h = Height();
  const int dx = x * 640 / std::max(w, 1) - 487, dy = y * 480 / std::max(h, 1) - 421;
  return dx * dx + dy * dy <= 58 * 58;
}

void Player::Give(const std::vector<Event>& events, Clock::time_point now, bool seen) {
  if (events.empty()) return;
  // The input goes to the program now, which may be long after the look that chose it began (a picture awaited
  // for seconds from a program that has none yet): its answer is timed from here, with the run delay read here.
  now = std::max(now, Clock::now());
  // The "swing" fault: the presses reach the program unseen, as if each swing came by itself.
  seen = seen && !settings_.Fault("swing");
  // The "modal" fault: a dialog or box that takes no input.
  if (settings_.Fault("modal") && Modal() && !finishing_) {
    trace_ << step_ << " [" << Context() << "] withheld: a dialog is up" << std::endl;
    return;
  }
  sent_ += events.size();
  trace_ << step_ << " [" << Context() << "]";
  for (const Event& e : events) {
    trace_ << " " << e.atMs << ":";
    switch (e.kind) {
      case Event::kKey: trace_ << "key " << e.key << (e.down ? "v" : "^"); break;
      case Event::kMove: trace_ << "move " << e.x << "," << e.y; break;
      case Event::kButton: trace_ << "button" << e.button << (e.down ? "v " : "^ ") << e.x << "," << e.y; break;
      case Event::kFocus: trace_ << (e.down ? "focus on" : "focus off"); break;
      case Event::kClose: trace_ << "close"; break;
    }
  }
  trace_ << "\n";
  trace_.flush();
  if (!input_->Play(*machine_, events)) return;
  int last = 0;
  for (const Event& e : events) {
    last = std::max(last, e.atMs);
    if (e.kind == Event::kMove || e.kind == Event::kButton) pointerX_ = e.x, pointerY_ = e.y;
    // A swing starts on Space or a press on the meter, nothing else.
    const bool press = (e.kind == Event::kKey && e.down && e.key == kSpace) ||
                       (e.kind == Event::kButton && e.down && track_.phase == Phase::kRound && OnMeter(e.x, e.y));
    if (press && !away_ && seen) {
      pressSinceTurn_ = true;
      pressDueAt_ = std::max(pressDueAt_, now + std::chrono::milliseconds(e.atMs));
    }
    if (e.kind == Event::kFocus) away_ = !e.down;
  }
  // Input the program must answer: a picture, a look at its queue or a poll of its keys.
  if (machine_->Status() && !away_) {
    pending_ = true;
    pendingSince_ = now + std::chrono::milliseconds(last);
    pendingCounters_ = Counters();
    pendingDelay_ = machine_->RunDelayNs();
    pendingCpu_ = machine_->CpuNs();
    pendingHistory_.clear();
    pendingLast_.clear();
  }
}

void Player::Act(Clock::time_point now) {
  ++step_;
  Dice dice(settings_.seed, static_cast<uint64_t>(index_), step_);
  Look(now);
  if (!machine_->Running()) return;
  if (step_ % 5 == 0) WatchSaves();
  if (settings_.freezeAtStep != 0 && step_ >= settings_.freezeAtStep && !frozen_ && !away_) {
    // The check of the checks: a program that stops answering (stopped by a signal) must be found hung.
    report_->Reached("program frozen (SIGSTOP)");
    frozen_ = true;
    machine_->Signal(SIGSTOP);
    Give(Press(kShift), now);
    nextAt_ = now + std::chrono::seconds(1);
    return;
  }
  int think = dice.Spread(80, 1500);

  // Held keys and buttons are let go in their time.
  std::vector<Event> release;
  for (auto it = heldKeys_.begin(); it != heldKeys_.end();) {
    if (--it->second <= 0) {
      if (!away_) Append(release, {Event{0, Event::kKey, it->first, 0, 0, 1, false}});
      it = heldKeys_.erase(it);
    } else {
      ++it;
    }
  }
  if (heldButton_ && --buttonSteps_ <= 0) {
    if (!away_) release.push_back(Event{0, Event::kButton, 0, pointerX_, pointerY_, heldButton_, false});
    heldButton_ = 0;
  }
  if (!release.empty()) Give(release, now);

  if (away_) {
    // Away at another program: nothing reaches this one until the person comes back.
    if (--awaySteps_ <= 0) {
      Give({Event{0, Event::kFocus, 0, 0, 0, 1, true}}, now);
      report_->Reached("focus back");
    }
    nextAt_ = now + std::chrono::milliseconds(think);
    return;
  }

  if (gathering_ && (!road_ || road_->name != "main menu")) {
    // Called to a network game: to the main menu, and nothing there until the others have come.
    if (track_.phase == Phase::kMenus && screen_ == "Main Menu") {
      road_.reset();
      // A box left over the menu (the quit question of an Escape given before the call) would take the first
      // click of the network game's road: it is closed first.
      if (!MainMenuBare()) {
        bareLooks_ = 0;
        Give(Press(kEscape), now);
        nextAt_ = now + std::chrono::milliseconds(1500);
        return;
      }
      // Waiting there counts from a second look: a box opened by the last input may not have shown at the first.
      ++bareLooks_;
      nextAt_ = now + std::chrono::milliseconds(500);
      return;
    }
    bareLooks_ = 0;
    if (track_.phase == Phase::kStarting || track_.phase == Phase::kDown) {
      nextAt_ = now + std::chrono::milliseconds(500);
      return;
    }
    Walk(MainMenuRoad());
  }
  // The main menu must be within reach now and then: a road there, which must get there.
  // A network round is left alone for a while (the others play on in it) so that it can be played to its end.
  // A round of one's own that is being played out is left alone too, within reason (two thousand steps).
  const bool netRound = track_.phase == Phase::kRound && track_.network && step_ < netRoundStep_ + 800;
  if (!road_ && step_ >= nextMenuCheck_ && track_.phase != Phase::kStarting && !netRound &&
      !(PlayingOut() && step_ < nextMenuCheck_ + 2000)) {
    nextMenuCheck_ = step_ + static_cast<uint64_t>(dice.Between(150, 400));
    Walk(MainMenuRoad());
  }
  // A dialog holding the program is left as a dialog is; a picture that stands still otherwise is probed.
  if (LeaveModal(now, dice)) return;
  if (stuckSteps_ >= settings_.stuckSteps && Ms(now - stuckSince_) > 45000 && !probing_ && !Modal() &&
      !(track_.phase == Phase::kRound && track_.turn != "here")) {
    WayOut(now);
    return;
  }
  if (road_) {
    // On a road the person mostly keeps to it; now and then a hand slips.
    const bool careful = settings_.calm || road_->calm;
    if (!settings_.chaos || dice.Below(1000) < (careful ? 997 : 985)) {
      if (RoadStepNow(now, dice)) return;
      // A wait, a step's pause and a screen still coming are looked at every 200 ms: a hand slips there a few times
      // a minute (on a careful road more seldom), not every few seconds. Slips at every look broke the roads: a
      // click in the lobby while the new game's dialog opened took its name away, a round's tee off was lost among
      // clicks on the main menu while the Game Modes screen opened.
      if (road_ && dice.Below(1000) >= (careful ? 3 : 15)) {
        nextAt_ = now + std::chrono::milliseconds(200);
        return;
      }
    }
  } else {
    // A round being played out keeps the person at it until it ends.
    if (PlayingOut() && goalUntil_ < step_ + 20) goalUntil_ = step_ + 20;
    if (step_ >= goalUntil_) ChooseGoal(dice);
    const bool onMenu = track_.phase == Phase::kMenus && screen_ == "Main Menu";
    // How much the person sticks to the plan: more while a round is played out.
    const int keep = !settings_.chaos ? 100 : settings_.calm ? 95 : PlayingOut() ? 90 : 70;
    if ((goal_ != Goal::kWander || PlayingOut()) && dice.Chance(keep)) {
      if (track_.phase == Phase::kRound) {
        // The swing, then the after-shot choice; now and then the shot is kept for the highlights, and once a round
        // (after a few swings) the game is saved.
        const bool saveable = !track_.network && track_.mode != 10 && !track_.demonstration;
        if (track_.LocalTurn() && track_.swingAwaited) {
          // (a save that did not come about, a slip on its way, is tried again at a later turn)
          if (saveable && saveTries_ < 3 && roundSwings_ >= 2 + 2 * saveTries_ && !resumed_ && dice.Chance(70)) {
            ++saveTries_;
            Walk(SaveGameRoad());
          } else if (saveable && !shotSavedThisRound_ && roundSwings_ >= 1 && dice.Chance(30)) {
            shotSavedThisRound_ = true;
            Walk(SaveShotRoad());
          } else {
            Walk(PlayRoad());
          }
        }
      } else if (onMenu) {
        // What was kept is taken up again: the saved game resumed, the saved shot replayed.
        if (resumeDue_ && dice.Chance(80)) goal_ = Goal::kSavedGame;
        else if (replayDue_ && dice.Chance(80)) goal_ = Goal::kHighlights;
        Walk(goal_ == Goal::kRound ? TeeOffRoad(dice) : goal_ == Goal::kHighlights ? HighlightsRoad()
                                                                                     : SavedGameRoad(resumeDue_));
        teedOff_ = teedOff_ || goal_ == Goal::kRound;
        goalUntil_ = step_ + static_cast<uint64_t>(dice.Between(60, 200));
      } else if (track_.phase == Phase::kMenus) {
        Walk(MainMenuRoad());
      }
      if (road_ && RoadStepNow(now, dice)) return;
    }
  }
  if (!settings_.chaos) {
    nextAt_ = now + std::chrono::milliseconds(300);
    return;
  }
  Chaos(now, dice);
}

void Player::Chaos(Clock::time_point now, Dice& dice) {
  const bool round = track_.phase == Phase::kRound;
  // In a network round played out the person mostly waits through the others' shots: a Return there takes the only
  // row of their after-shot menu, Quit, and a second one ends the game for everyone.
  if (PlayingOut() && track_.network && track_.turn != "here" && dice.Chance(90)) {
    nextAt_ = now + std::chrono::milliseconds(dice.Spread(300, 1500));
    return;
  }
  enum G { kSpot, kAnywhere, kRightClick, kDouble, kDrag, kKey, kCombo, kType, kHoldKey, kHoldButton, kWander,
           kFocus, kIdle, kClose, kTerminate, kKill, kAltF4 };
  const int restart = settings_.restartPercent;
  const G g = dice.Pick<G>({{kSpot, 34}, {kAnywhere, 6}, {kRightClick, 3}, {kDouble, 3}, {kDrag, 4},
                            {kKey, round ? 34 : 24}, {kCombo, 2}, {kType, round ? 1 : 4}, {kHoldKey, 3},
                            {kHoldButton, 2}, {kWander, 5}, {kFocus, 3}, {kIdle, 4}, {kClose, restart ? 1 : 0},
                            {kTerminate, restart ? 1 : 0}, {kKill, restart ? 1 : 0}, {kAltF4, 1}});
  // The rare ones rarer still: a person stops the program several times an hour (each end checks the program's
  // exit, its last words and its files); never while a round is played out here or a network round anywhere (the
  // others would be left to play on alone).
  const bool stop = g == kClose || g == kTerminate || g == kKill || g == kAltF4;
  if (stop && (PlayingOut() || AnyInNetworkGame())) {
    nextAt_ = now + std::chrono::milliseconds(200);
    return;
  }
  if ((g == kClose || g == kTerminate || g == kKill) && dice.Below(100) >= restart / (g == kKill ? 6 : 3)) {
    nextAt_ = now + std::chrono::milliseconds(200);
    return;
  }
  const int w = Width(), h = Height();
  const auto spot = [&]() -> std::pair<int, int> {
    int total = 0;
    for (const Spot& s : spots_) total += s.weight;
    if (total > 0) {
      int roll = dice.Below(total);
      for (const Spot& s : spots_) {
        if (roll < s.weight) return {s.x + dice.Between(-5, 5), s.y + dice.Between(-4, 4)};
        roll -= s.weight;
      }
    }
    return {dice.Below(w), dice.Below(h)};
  };
  std::vector<Event> events;
  int think = dice.Spread(60, 1400);
  // A key that types a character (a letter, a digit, a sign) in a network round stands for an arrow.
  const auto unchatted = [&](int key) {
    return round && track_.network && key >= 0x30 && !(key >= kF1 && key < kF1 + 12) ? kLeft : key;
  };
  switch (g) {
    case kSpot: {
      const auto [x, y] = spot();
      events = Click(x, y, 1, 0, dice.Spread(20, 300));
      report_->Reached("gesture: click on a control");
      break;
    }
    case kAnywhere: events = Click(dice.Below(w), dice.Below(h)); break;
    case kRightClick: {
      const auto [x, y] = spot();
      events = Click(x, y, 2);
      break;
    }
    case kDouble: {
      const auto [x, y] = spot();
      events = Click(x, y);
      Append(events, Click(x, y, 1, 120));
      break;
    }
    case kDrag: {
      // Down on one place, moved in steps, up on another: a slider, a list's bar, a swing by mouse.
      const auto [x0, y0] = spot();
      const int x1 = dice.Below(w), y1 = dice.Below(h), n = dice.Between(3, 12);
      events.push_back(Event{0, Event::kMove, 0, x0, y0});
      events.push_back(Event{0, Event::kButton, 0, x0, y0, 1, true});
      for (int i = 1; i <= n; ++i)
        events.push_back(Event{i * 30, Event::kMove, 0, x0 + (x1 - x0) * i / n, y0 + (y1 - y0) * i / n});
      events.push_back(Event{n * 30 + 40, Event::kButton, 0, x1, y1, 1, false});
      report_->Reached("gesture: drag");
      break;
    }
    case kKey: {
      // In a network round a letter starts a chat line, which takes every key after it (the swing's Space too)
      // until it is sent: the person chats with a line typed and sent (below), not with a stray letter.
      const int key = SomeKey(dice, round);
      events = Press(unchatted(key), 0, dice.Spread(15, 400));
      break;
    }
    case kCombo: {
      const int modifier = dice.Pick<int>({{kShift, 3}, {kControl, 3}, {kAlt, 2}});
      events = {Event{0, Event::kKey, modifier, 0, 0, 1, true}};
      Append(events, Press(unchatted(SomeKey(dice, round)), 30));
      events.push_back(Event{100, Event::kKey, modifier, 0, 0, 1, false});
      break;
    }
    case kType: {
      const int n = dice.Between(1, 12);
      for (int i = 0; i < n; ++i) Append(events, Press(dice.Chance(15) ? kSpace : 'A' + dice.Below(26), i * 60, 20));
      if (round && track_.network) Append(events, Press(kReturn, n * 60, 20));
      break;
    }
    case kHoldKey: {
      int key = round && dice.Chance(50) ? kSpace : SomeKey(dice, round);
      key = unchatted(key);
      if (heldKeys_.count(key)) break;
      events = {Event{0, Event::kKey, key, 0, 0, 1, true}};
      heldKeys_[key] = dice.Between(1, 8);
      report_->Reached("gesture: key held across steps");
      break;
    }
    case kHoldButton: {
      if (heldButton_) break;
      const auto [x, y] = spot();
      heldButton_ = dice.Chance(80) ? 1 : 2;
      buttonSteps_ = dice.Between(1, 6);
      events = {Event{0, Event::kMove, 0, x, y}, Event{0, Event::kButton, 0, x, y, heldButton_, true}};
      report_->Reached("gesture: button held across steps");
      break;
    }
    case kWander: {
      const int n = dice.Between(2, 10);
      for (int i = 0; i < n; ++i) events.push_back(Event{i * 40, Event::kMove, 0, dice.Below(w), dice.Below(h)});
      break;
    }
    case kFocus: {
      // The person switches to another program, perhaps with a key still down, and comes back later.
      events = {Event{0, Event::kFocus, 0, 0, 0, 1, false}};
      awaySteps_ = dice.Between(1, 5);
      heldKeys_.clear();  // let go at the other program
      heldButton_ = 0;
      report_->Reached("gesture: focus away");
      break;
    }
    case kIdle: think = dice.Spread(1000, 15000); break;
    case kClose:
      events = {Event{0, Event::kClose}};
      asked_ = Asked::kClose;
      askedAt_ = now;
      delayAtAsk_ = machine_->RunDelayNs();
      report_->Reached("gesture: window closed");
      break;
    case kAltF4:
      events = {Event{0, Event::kKey, kAlt, 0, 0, 1, true}};
      Append(events, Press(kF4, 30));
      events.push_back(Event{100, Event::kKey, kAlt, 0, 0, 1, false});
      break;
    case kTerminate: Stop(SIGTERM, now, "SIGTERM"); break;
    case kKill: Stop(SIGKILL, now, "SIGKILL"); break;
  }
  Give(events, now);
  nextAt_ = now + std::chrono::milliseconds(think);
}

void Player::Walk(Road road) {
  report_->Reached("road: " + road.name);
  trace_ << step_ << " [" << Context() << "] road: " << road.name << "\n";
  if (road.name == "main menu") {
    menuRoadSteps_ = 0;
    menuRoadSince_ = Clock::now();
    menuRoadDelay_ = machine_->RunDelayNs();
  }
  road.readyAt = Clock::now();
  for (const Player* other : peers_) road.peerLinesAtStart.push_back(other->lines_.size());
  road_ = std::move(road);
}

bool Player::RoadStepNow(Clock::time_point now, Dice& dice) {
  Road& r = *road_;
  // The main menu's road is a rule, not a list: from wherever the person is, the way back.
  if (r.name == "main menu") {
    report_->Reached("road: main menu, step");
    if (track_.phase == Phase::kMenus && screen_ == "Main Menu") {
      report_->Checked("the main menu can be reached again");
      report_->Reached("road: main menu, reached");
      road_.reset();
      return false;
    }
    // Given up after 60 tries that took the program a minute of its own time: a loaded machine slows the screens
    // the tries go through, never the count.
    if (++menuRoadSteps_ > 60 && Unstarved(menuRoadSince_, menuRoadDelay_, now) > 60000) {
      Fail("the main menu can be reached again", std::to_string(menuRoadSteps_ - 1) + " steps of the way back did not reach it");
      road_.reset();
      return false;
    }
    // The screen's own way back most often, the usual keys and places now and then: a fixed round of them can meet
    // a screen that undoes each one with the next.
    const std::vector<std::vector<Event>> ways = WaysBack();
    const size_t own = ways.size() > kUsualWaysBack ? ways.size() - kUsualWaysBack : 0;
    const size_t pick = own && dice.Chance(60) ? static_cast<size_t>(dice.Below(static_cast<int>(own)))
                                               : static_cast<size_t>(dice.Below(static_cast<int>(ways.size())));
    const std::vector<Event> events = ways.empty() ? std::vector<Event>{} : ways[pick];
    Give(events, now);
    nextAt_ = now + std::chrono::milliseconds(dice.Between(900, 1800));
    return true;
  }
  if (r.next >= r.steps.size()) {
    report_->Reached("road: " + r.name + ", walked to its end");
    road_.reset();
    return false;
  }
  RoadStep& s = r.steps[r.next];
  if (r.waiting) {
    // The line awaited, or one of several ("A|B").
    bool seen = s.expect.empty();
    for (size_t i = r.linesAtStep; i < lines_.size() && !seen; ++i)
      for (size_t at = 0; at <= s.expect.size() && !seen;) {
        const size_t end = std::min(s.expect.find('|', at), s.expect.size());
        seen = lines_[i].find(s.expect.substr(at, end - at)) != std::string::npos;
        at = end + 1;
      }
    if (seen) {
      r.waiting = false;
      ++r.next;
      r.readyAt = now + std::chrono::milliseconds(s.pauseMs);
      return false;
    }
    if (Ms(now - r.since) > s.limitMs) {
      report_->Reached("road: " + r.name + ", given up at step " + std::to_string(r.next + 1));
      road_.reset();
    }
    return false;
  }
  if (now < r.readyAt) return false;
  if (!s.screen.empty() && screen_ != s.screen) {
    // A pointer resting on the title hides which screen it is: the person moves it aside.
    if (screen_.rfind("screen ", 0) == 0 && (pointerX_ < Width() - 8 || pointerY_ < Height() - 8)) {
      Give({Event{0, Event::kMove, 0, Width() - 4, Height() - 4}}, now);
      nextAt_ = now + std::chrono::milliseconds(300);
      return true;
    }
    if (Ms(now - r.readyAt) > s.limitMs) {
      report_->Reached("road: " + r.name + ", given up at step " + std::to_string(r.next + 1) + " (not on " + s.screen + ")");
      road_.reset();
    }
    return false;
  }
  if (s.onDialog && !Modal()) {
    if (Ms(now - r.readyAt) > s.limitMs) {
      report_->Reached("road: " + r.name + ", given up at step " + std::to_string(r.next + 1) + " (no dialog)");
      road_.reset();
    }
    return false;
  }
  if (!s.peerLine.empty() && !PeerWrote(r, s.peerLine)) {
    if (Ms(now - r.readyAt) > s.limitMs) {
      report_->Reached("road: " + r.name + ", given up at step " + std::to_string(r.next + 1) + " (no \"" + s.peerLine +
                       "\" elsewhere)");
      road_.reset();
    }
    return false;
  }
  std::vector<Event> events;
  switch (s.kind) {
    case RoadStep::kClick: {
      const auto [x, y] = Scaled(s.x, s.y);
      if (s.hover) events.push_back(Event{0, Event::kMove, 0, x, y});
      Append(events, Click(x, y, 1, s.hover ? 300 : 0));
      break;
    }
    case RoadStep::kKey:
      if (s.modifier) events.push_back(Event{0, Event::kKey, s.modifier, 0, 0, 1, true});
      Append(events, Press(s.key, s.modifier ? 30 : 0));
      if (s.modifier) events.push_back(Event{100, Event::kKey, s.modifier, 0, 0, 1, false});
      break;
    case RoadStep::kType:
      for (size_t i = 0; i < s.text.size(); ++i) {
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(s.text[i])));
        Append(events, Press(c == ' ' ? kSpace : c, static_cast<int>(i) * 60, 20));
      }
      break;
    case RoadStep::kWait: break;
    case RoadStep::kSwing: {
      // Only when the swing is awaited: before that a press does nothing (or plays a practice swing).
      if (!track_.swingAwaited) {
        if (Ms(now - r.readyAt) > s.limitMs) road_.reset();
        return false;
      }
      // Three presses of Space: the swing, its power, its accuracy as the needle comes back to the start. The person
      // knows the needle's pace: the tee shot with the club the game hands over near full power, the rest mostly on
      // the green with the putter, softly; a hand a little early or late.
      const bool tee = track_.swings[std::to_string(track_.slot) + "|" + std::to_string(track_.hole)] == 0;
      const bool putt = !tee && dice.Chance(75);
      const double power = tee ? dice.Between(78, 92) / 100.0 : putt ? dice.Between(6, 35) / 100.0 : dice.Between(25, 65) / 100.0;
      const auto [powerAt, accuracyAt] = NeedleTimes(tee ? 0 : putt ? 2 : 1, power);
      // A chat line left unsent is sent first, or the swing's presses would be typed into it.
      const int sent = chatUnsent_ ? 400 : 0;
      if (chatUnsent_) Append(events, Press(kReturn, 0, 30));
      chatUnsent_ = false;
      Append(events, Press(kSpace, sent, 30));
      Append(events, Press(kSpace, sent + powerAt, 30));
      Append(events, Press(kSpace, sent + accuracyAt + dice.Between(-25, 25), 30));
      report_->Reached(tee ? "swing: a tee shot" : putt ? "swing: a putt" : "swing: a chip");
      break;
    }
    case RoadStep::kChoose: {
      // The row wanted, else Ok, reached with the arrows from the row the menu stands on, and taken.
      // (none when the next turn came first: the menu of a network round's fast play goes by itself)
      std::string menu;
      for (size_t i = lines_.size(); i-- > 0;) {
        if (lines_[i].rfind("Golfer to play: ", 0) == 0) break;
        if (lines_[i].rfind("After-shot menu: ", 0) == 0) {
          menu = lines_[i].substr(std::strlen("After-shot menu: "));
          break;
        }
      }
      if (menu.empty()) break;
      std::vector<std::string> rows;
      int current = 0;
      for (size_t at = 0; !menu.empty() && at <= menu.size();) {
        const size_t end = std::min(menu.find(", ", at), menu.size());
        std::string row = menu.substr(at, end - at);
        if (!row.empty() && row[0] == '*') current = static_cast<int>(rows.size()), row.erase(0, 1);
        rows.push_back(row);
        at = end + 2;
      }
      int want = -1;
      for (const std::string& name : {s.text, std::string("Ok")})
        for (size_t i = 0; i < rows.size() && want < 0; ++i)
          if (rows[i] == name) want = static_cast<int>(i);
      if (want >= 0 && s.text.size() && want < static_cast<int>(rows.size()) && rows[want] == s.text)
        report_->Reached("after-shot: " + s.text + " chosen");
      int at = 0;
      for (int i = current; want >= 0 && i != want; i += want > current ? 1 : -1, at += 150)
        Append(events, Press(want > current ? kDown : kUp, at, 30));
      Append(events, Press(kReturn, at, 30));
      break;
    }
  }
  Give(events, now);
  r.waiting = true;
  r.since = now;
  r.linesAtStep = lines_.size();
  nextAt_ = now + std::chrono::milliseconds(events.empty() ? 100 : events.back().atMs + 150);
  return true;
}

bool Player::PeerWrote(const Road& r, const std::string& line) const {
  for (size_t m = 0; m < peers_.size() && m < r.peerLinesAtStart.size(); ++m) {
    if (peers_[m] == this) continue;
    const std::vector<std::string>& seen = peers_[m]->lines_;
    // A program started again begins its lines afresh.
    for (size_t i = std::min(r.peerLinesAtStart[m], seen.size()); i < seen.size(); ++i)
      if (seen[i].find(line) != std::string::npos) return true;
  }
  return false;
}

bool Player::Answered() {
  // The input played, a picture shown after it and a moment for the program to show what it does with it; a loaded
  // machine is waited for (the limit only keeps a program that stopped from holding the run).
  const auto start = Clock::now();
  const uint64_t delayAtStart = machine_->RunDelayNs();
  const status::Record* r = machine_->Status();
  uint64_t frames = 0;
  bool played = false;
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (machine_->Gone() || !r) return false;
    if (!played && Delivered()) {
      played = true;
      frames = r->frames.load();
    }
    if (played && r->frames.load() > frames && Ms(Clock::now() - start) > 900) return true;
    if (Unstarved(start, delayAtStart, Clock::now()) > 30000) return played;
  }
}

void Player::WayOut(Clock::time_point now) {
  // The picture has not changed for a long while whatever the person did: every way out a person would try, one at
  // a time, each looked at. A screen that none of them changes holds the person for good.
  probing_ = true;
  report_->Checked("no modal state without a way out");
  report_->Reached("way out looked for");
  Picture before = picture_;
  Picture still;
  if (!machine_->Snap(&still, 3000)) {
    probing_ = false;
    return;
  }
  std::vector<bool> moving = MovingCells(CellsOf(before), CellsOf(still));
  std::vector<std::vector<Event>> tries = {Press(kEscape), Press(kReturn), Press(kSpace)};
  std::vector<Spot> spots = spots_;
  std::sort(spots.begin(), spots.end(), [](const Spot& a, const Spot& b) { return a.weight > b.weight; });
  for (size_t i = 0; i < spots.size() && tries.size() < 20; i += std::max<size_t>(1, spots.size() / 17))
    tries.push_back(Click(spots[i].x, spots[i].y));
  const size_t lines = lines_.size();
  bool tried = true;
  for (const auto& events : tries) {
    Give(events, Clock::now());
    // A program that takes no input or shows nothing after it is for the hang check, not a screen without a way out.
    if (!Answered()) {
      tried = false;
      break;
    }
    ReadLog(Clock::now());
    Picture after;
    if (!machine_->Snap(&after, 3000)) {
      tried = false;
      break;
    }
    std::vector<bool> ignore = moving;
    for (const Event& e : events)
      if (e.kind == Event::kButton) MarkAround(CellsOf(after), e.x, e.y, 24, &ignore);
    MarkAround(CellsOf(after), pointerX_, pointerY_, 24, &ignore);
    const int changed = ChangedCells(CellsOf(still), CellsOf(after), ignore);
    if (changed != 0 || lines_.size() != lines) {
      stuckSteps_ = 0;
      stuckSince_ = Clock::now();
      probing_ = false;
      nextAt_ = Clock::now();
      return;
    }
  }
  if (tried && !machine_->Gone()) Fail("no modal state without a way out", "Escape, Return, Space and clicks on every control "
                                                                   "left the picture as it was");
  stuckSteps_ = 0;
  stuckSince_ = Clock::now();
  probing_ = false;
  nextAt_ = now;
}

bool Player::Modal() const {
  const status::Record* r = machine_->Status();
  return dialogsUp_ > 0 || (r && (r->messageBoxesOpen.load() > 0 || r->dialogsOpen.load() > 0));
}

bool Player::LeaveModal(Clock::time_point now, Dice& dice) {
  const status::Record* r = machine_->Status();
  const int boxes = r ? r->messageBoxesOpen.load() + r->dialogsOpen.load() : 0;
  if (boxes > boxesUp_) modalWhat_ = machine_->LastBox();
  boxesUp_ = boxes;
  if (!Modal()) {
    // Left: by the person, a road or by itself.
    if (modal_) report_->Checked("no modal state without a way out");
    modal_ = false;
    return false;
  }
  if (!modal_) {
    modal_ = true;
    modalStep_ = step_;
    modalSince_ = now;
    modalDelay_ = machine_->RunDelayNs();
    modalTries_ = 0;
  }
  // A dialog is read a while first; a road answers its own (a network game's road waits in them as long as it
  // needs), others once a road has waited on one for long.
  const double up = Ms(now - modalSince_);
  if (step_ < modalStep_ + 8 || up < 6000 || (road_ && road_->calm) ||
      (road_ && road_->name != "main menu" && !road_->waiting && up < 30000))
    return false;
  // (30 s of the program's own time, or a minute however loaded the machine: a dialog polls as it waits, and a
  // loaded machine keeps it waiting for a processor most of the time)
  if (modalTries_ >= 12 && (Unstarved(modalSince_, modalDelay_, now) > 30000 || up > 60000)) {
    Fail("no modal state without a way out", "the dialog \"" + modalWhat_ + "\" stayed up through " +
                                                 std::to_string(modalTries_) + " tries of Escape, Return and its buttons");
    modal_ = false;
    dialogsUp_ = 0;
    Stop(SIGKILL, now, "held by a dialog");
    return true;
  }
  // Escape, its buttons, Return, Space: one a step, as a person tries them.
  report_->Reached("way out of a dialog tried");
  std::vector<Spot> spots = spots_;
  std::sort(spots.begin(), spots.end(), [](const Spot& a, const Spot& b) { return a.weight > b.weight; });
  std::vector<Event> events;
  switch (modalTries_++ % 4) {
    case 0: events = Press(kEscape); break;
    case 2: events = Press(dice.Chance(70) ? kReturn : kSpace); break;
    default:
      if (!spots.empty()) {
        const Spot& spot = spots[static_cast<size_t>(dice.Below(std::min<int>(8, static_cast<int>(spots.size()))))];
        events = Click(spot.x, spot.y);
      } else {
        events = Press(kReturn);
      }
  }
  Give(events, now);
  nextAt_ = now + std::chrono::milliseconds(dice.Between(700, 1500));
  return true;
}

void Player::Finish() {
  if (!machine_->Running()) return;
  // The run's end closes the program whatever faults were put in.
  finishing_ = true;
  // Closed as a person closes it: the window, then yes to the question if one comes.
  // Its limits are in the program's own time (a loaded machine stretches them), never more than ten minutes.
  const Clock::time_point start = Clock::now();
  const uint64_t delayAtStart = machine_->RunDelayNs();
  Give({Event{0, Event::kClose}}, start);
  asked_ = Asked::kClose;
  bool terminated = false;
  for (int i = 1; machine_->Running() && Ms(Clock::now() - start) < 600000; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (std::optional<Ending> ending = machine_->Ended()) {
      ReadLog(Clock::now());
      OnEnded(*ending, Clock::now());
      return;
    }
    ReadLog(Clock::now());
    // The game that has ended is left to wind up, within the ten minutes.
    if (track_.gameEnded) continue;
    const double own = Unstarved(start, delayAtStart, Clock::now());
    if (own > 60000) break;
    if (i % 20 == 0 && !terminated) Give(Press(kReturn), Clock::now());
    if (own > 30000 && !terminated) {
      terminated = true;
      Stop(SIGTERM, Clock::now(), "the run's end");
    }
  }
  if (machine_->Running()) {
    Fail("no hang", "the program did not end when its window was closed and it was terminated at the run's end" +
                        HungStacks());
    machine_->Kill();
  }
}

RoadStep ClickStep(int x, int y, std::string screen, std::string expect, int limitMs, int pauseMs) {
  RoadStep s;
  s.kind = RoadStep::kClick;
  s.x = x, s.y = y;
  s.screen = std::move(screen);
  s.expect = std::move(expect);
  s.limitMs = limitMs, s.pauseMs = pauseMs;
  return s;
}
RoadStep KeyStep(int key, std::string expect, int limitMs, int pauseMs) {
  RoadStep s;
  s.kind = RoadStep::kKey;
  s.key = key;
  s.expect = std::move(expect);
  s.limitMs = limitMs, s.pauseMs = pauseMs;
  return s;
}
RoadStep AnswerStep(int limitMs, int pauseMs) {
  RoadStep s = KeyStep('O', "Dialog closed", limitMs, pauseMs);
  s.modifier = kAlt;
  s.onDialog = true;
  return s;
}
namespace {
RoadStep TextStep(RoadStep::Kind kind, std::string text, int pauseMs) {
  RoadStep s;
  s.kind = kind;
  s.text = std::move(text);
  s.pauseMs = pauseMs;
  return s;
}
}  // namespace
RoadStep TypeStep(std::string text, int pauseMs) { return TextStep(RoadStep::kType, std::move(text), pauseMs); }
RoadStep WaitStep(std::string expect, int limitMs, int pauseMs) {
  RoadStep s;
  s.kind = RoadStep::kWait;
  s.expect = std::move(expect);
  s.limitMs = limitMs, s.pauseMs = pauseMs;
  return s;
}
RoadStep SwingStep(int pauseMs) {
  RoadStep s;
  s.kind = RoadStep::kSwing;
  s.pauseMs = pauseMs;
  return s;
}
RoadStep ChooseStep(std::string text, int pauseMs) { return TextStep(RoadStep::kChoose, std::move(text), pauseMs); }

void Player::ChooseGoal(Dice& dice) {
  goal_ = dice.Pick<Goal>({{Goal::kWander, 25}, {Goal::kRound, 50}, {Goal::kHighlights, 12}, {Goal::kSavedGame, 13}});
  if (goalUntil_ == 0 && !settings_.firstGoal.empty()) {
    const std::string& first = settings_.firstGoal;
    goal_ = first == "round" || first == "range" ? Goal::kRound : first == "highlights" ? Goal::kHighlights
          : first == "saved"  ? Goal::kSavedGame : Goal::kWander;
  }
  goalUntil_ = step_ + static_cast<uint64_t>(dice.Between(80, 300));
  static const char* const kNames[] = {"wander", "a round", "highlights", "a saved game"};
  report_->Reached(std::string("goal: ") + kNames[static_cast<int>(goal_)]);
}

Road Player::MainMenuRoad() const { return Road{"main menu", {}}; }

std::vector<std::vector<Event>> Player::WaysBack() const {
  // What a person tries to get back to the main menu, by what the screen is: its own way first, then the usual ones.
  const auto at = [&](int x, int y) {
    const auto [sx, sy] = Scaled(x, y);
    return Click(sx, sy);
  };
  std::vector<std::vector<Event>> ways;
  if (track_.phase == Phase::kRound) {
    // The round's settings bar, its Exit Game, and the question's answer (at the round's 640 x 480): "No" to
    // saving first, or Ok to a question of two buttons; Return (the after-shot menu) and Escape (a dialog opened by
    // a slip) between. The bar's buttons stand 27 apart leftwards from the toggle; Concede (skins, match play,
    // four-ball, foursomes) or Next Hole (practice) comes first, which puts Exit Game one further.
    const int w = Width(), h = Height();
    const int m = track_.mode;
    const int exitX = 134 - ((m == 1 || m == 3 || m == 7 || m == 8 || m == 9) ? 27 : 0);
    const auto round = [&](int x, int y) { return Click(x * w / 640, y * h / 480); };
    switch (menuRoadSteps_ % 6) {
      case 0: ways = {Press(kEscape)}; break;
      case 1: ways = {Press(kReturn)}; break;
      case 2: ways = {round(318, 462)}; break;
      case 3: ways = {round(exitX, 463)}; break;
      case 4: ways = {round(395, 370)}; break;
      default: ways = {round(535, 370)}; break;
    }
    return ways;
  }
  if (screen_ == "Golfers") ways = {at(321, 180), at(484, 186), at(558, 70)};
  else if (screen_ == "Game Modes" || screen_ == "Highlights") ways = {at(570, 70)};
  else if (screen_ == "Edit Golfer" || screen_ == "Create Golfer") ways = {at(333, 70)};
  else if (screen_ == "Net Connection" || screen_ == "Network Configuration" || screen_ == "Net Games") ways = {at(251, 70)};
  for (auto& way : std::vector<std::vector<Event>>{Press(kEscape), Press(kReturn), at(558, 70), at(570, 70), at(334, 70),
                                                   at(251, 70)})
    ways.push_back(way);
  static_assert(kUsualWaysBack == 6);
  return ways;
}

Road Player::TeeOffRoad(Dice& dice) const {
  // The Game Modes list's rows, each mode's number, how many golfers it needs and how often the person picks it:
  // mostly a round of one's own, which is played out soonest.
  struct Row {
    int mode, golfers, weight;
  };
  static const Row kRows[] = {{1, 1, 5}, {0, 1, 55}, {2, 1, 8}, {3, 2, 6}, {4, 4, 3},
                              {7, 2, 8}, {8, 3, 5}, {9, 3, 4}, {10, 1, 6}};
  // A run that sets out to play a round first plays stroke play first, a mode one golfer can play.
  const bool first = (settings_.firstGoal == "round" || settings_.firstGoal == "range") && !teedOff_;
  const int range = static_cast<int>(std::size(kRows)) - 1;
  int total = 0;
  for (const Row& each : kRows) total += each.weight;
  int row = 0;
  for (int roll = dice.Below(total); roll >= kRows[row].weight; roll -= kRows[row++].weight) {}
  if (first) row = settings_.firstGoal == "range" ? range : 1;
  Road r;
  r.name = std::string("tee off: ") + ModeName(kRows[row].mode);
  r.steps = GameModeSteps(row);
  // The golfers the mode needs on the tee: one's own, and the computer's for the rest (the selection left by the
  // last game, or emptied by a slip, would not do).
  for (RoadStep& s : GolfersSteps(kRows[row].golfers - 1)) r.steps.push_back(std::move(s));
  if (row != range) {
    r.steps.push_back(ClickStep(704, 258, "Main Menu", "Round started", 90000));
    return r;
  }
  // Tee off on the range opens the practice facilities' menu (it has no title): the range, the chipping green or
  // the putting green.
  r.steps.push_back(ClickStep(704, 258, "Main Menu", "", 20000, 2500));
  r.steps.push_back(ClickStep(366, 228 + 65 * dice.Below(3), "", "Round started", 90000));
  return r;
}

std::vector<RoadStep> GameModeSteps(int row) {
  return {ClickStep(501, 446, "Main Menu"), ClickStep(540, 172 + 14 * row, "Game Modes"),
          ClickStep(570, 70, "Game Modes", "", 20000, 1500)};
}

std::vector<RoadStep> GolfersSteps(int pros) {
  // The lists' rows stand 12 apart: Play As from 180, Play Against from 363, Selected Golfers from 182; ">>" adds the
  // row chosen, "<<" takes the chosen selected golfer off.
  std::vector<RoadStep> steps = {ClickStep(650, 318, "Main Menu")};
  for (int i = 0; i < 4; ++i) {
    steps.push_back(ClickStep(560, 182, "Golfers", "", 20000, 500));
    steps.push_back(ClickStep(488, 226, "Golfers", "", 20000, 600));
  }
  steps.push_back(ClickStep(321, 180, "Golfers", "", 20000, 600));
  steps.push_back(ClickStep(484, 186, "Golfers", "", 20000, 900));
  for (int i = 0; i < pros; ++i) {
    steps.push_back(ClickStep(321, 363 + 12 * i, "Golfers", "", 20000, 600));
    steps.push_back(ClickStep(484, 186, "Golfers", "", 20000, 900));
  }
  steps.push_back(ClickStep(558, 70, "Golfers", "", 20000, 1500));
  return steps;
}

Road Player::HighlightsRoad() const {
  Road r;
  r.name = "highlights: replay a shot";
  r.steps.push_back(ClickStep(300, 70, "Main Menu"));
  r.steps.push_back(ClickStep(220, 176, "Highlights", "", 20000, 800));
  r.steps.push_back(ClickStep(704, 258, "Highlights", "", 20000, 15000));
  return r;
}

Road Player::SavedGameRoad(bool ours) const {
  Road r;
  r.name = ours ? "saved games: resume the game saved" : "saved games";
  r.steps.push_back(ClickStep(536, 70, "Main Menu", "", 20000, 2000));
  // The newest game stands last in the list, chosen as the screen opens: the one just saved is taken as it is.
  if (!ours) r.steps.push_back(ClickStep(170, 380, "Saved Games", "", 20000, 1000));
  r.steps.push_back(ClickStep(704, 258, "Saved Games", "Saved game resumed", 60000, 2000));
  return r;
}

namespace {
// A click at a point of the round's 640 x 480 screen (steps are laid out in the front end's 800 x 600).
RoadStep RoundClickStep(int x, int y, std::string expect = "", int limitMs = 20000, int pauseMs = 1200) {
  RoadStep s = ClickStep(x * 5 / 4, y * 5 / 4, "", std::move(expect), limitMs, pauseMs);
  s.hover = true;
  return s;
}
}  // namespace

Road Player::SaveGameRoad() const {
  // Saved on the way out: the settings bar, Exit Game, Yes to "Save game before quitting?" (and to updating the
  // last saved game, when that is asked), the notice taken, and the round ends in the main menu.
  const int m = track_.mode;
  const int exitX = 134 - ((m == 1 || m == 3 || m == 7 || m == 8 || m == 9) ? 27 : 0);
  Road r;
  r.name = "save the game and leave";
  r.steps.push_back(RoundClickStep(318, 462, "", 20000, 1500));
  r.steps.push_back(RoundClickStep(exitX, 463, "", 20000, 2000));
  // The dialogs' Ok, by its hot key: yes to saving, and to updating the last saved game or the notice of the save
  // (a notice left after both is closed as any dialog is).
  r.steps.back().expect = "Dialog opened";
  r.steps.push_back(AnswerStep());
  r.steps.push_back(AnswerStep());
  r.steps.push_back(WaitStep("Round ended", 60000, 2000));
  return r;
}

namespace {
// The swing when it is awaited, then `choice` from the after-shot menu as it comes.
Road SwingAndChooseRoad(const char* name, const char* choice, int pauseMs) {
  Road r;
  r.name = name;
  r.steps.push_back(SwingStep(300));
  r.steps.push_back(WaitStep("After-shot menu: |Golfer to play: |Round ended", 60000, 600));
  r.steps.push_back(ChooseStep(choice, pauseMs));
  return r;
}
}  // namespace

Road Player::SaveShotRoad() const {
  // The swing, then "Save shot" (the after-shot menu's last row), its comment as it comes, the notice of the file,
  // and the shot taken.
  Road r = SwingAndChooseRoad("play the turn and save the shot", "Save shot", 1500);
  // The comment taken as it comes (Return in its line is its Ok), the notice of the file, and the shot taken.
  RoadStep comment = AnswerStep();
  comment.key = kReturn;
  comment.modifier = 0;
  r.steps.push_back(comment);
  r.steps.push_back(AnswerStep(20000, 2000));
  r.steps.push_back(KeyStep(kReturn, "", 20000, 3000));
  return r;
}

bool Player::PlayingOut() const {
  if (track_.phase != Phase::kRound || track_.demonstration) return false;
  if (track_.network) return true;
  // Practice and the range have no end to play to.
  if (track_.mode == 1 || track_.mode == 10) return false;
  return goal_ == Goal::kRound || resumed_;
}

bool Player::AnyInNetworkGame() const {
  for (const Player* p : peers_)
    if (p->InNetworkGame()) return true;
  return InNetworkGame();
}

void Player::WatchSaves() {
  // A save or a saved shot shows as a file written: the newest time among the saved games, the number of shots.
  std::error_code ec;
  size_t saves = 0, shots = 0;
  for (fs::directory_iterator it(machine_->Drive() / "SAVEGAME", ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const auto t = fs::last_write_time(it->path(), ec);
    saves = std::max(saves, static_cast<size_t>(t.time_since_epoch().count()));
  }
  ec.clear();
  for (fs::directory_iterator it(machine_->Drive(), ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind("SHOT", 0) == 0 && name.size() > 4 && std::isdigit(static_cast<unsigned char>(name[4]))) ++shots;
  }
  // The first look finds what the installation came with.
  const bool first = !savesWatched_;
  savesWatched_ = true;
  if (!first && saves > savesSeen_) {
    report_->Reached("played: a game saved");
    resumeDue_ = true;
  }
  if (!first && shots > shotsSeen_) {
    report_->Reached("played: a shot saved");
    replayDue_ = true;
  }
  savesSeen_ = std::max(savesSeen_, saves);
  shotsSeen_ = std::max(shotsSeen_, shots);
}

void Player::PutFaults() {
  if (!settings_.Fault("damage") || machine_->Runs() != 0) return;
  // A golfer file and a saved game whose heads are overwritten: the program must tell them damaged where it meets
  // them (the Golfers and Saved Games screens).
  std::error_code ec;
  // The golfer is one no round of the demo plays as (its spare golfer), so that the rounds go on as before.
  const auto spoil = [&](const fs::path& folder, const std::string& suffix, const std::string& rather = "") {
    std::vector<fs::path> files;
    for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
      if (it->path().extension() == suffix) files.push_back(it->path());
    std::sort(files.begin(), files.end(), [&](const fs::path& a, const fs::path& b) {
      return std::make_pair(a.filename() != rather, a) < std::make_pair(b.filename() != rather, b);
    });
    if (files.empty()) return;
    std::fstream f(files.front(), std::ios::in | std::ios::out | std::ios::binary);
    const std::string junk(64, '\xA5');
    f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    report_->Reached("fault: damaged " + files.front().filename().string());
  };
  spoil(machine_->Drive() / "Players", ".amt", "GOLFER.amt");
  spoil(machine_->Drive() / "SAVEGAME", ".dat");
}

const char* InvariantOfFault(const std::string& fault) {
  if (fault == "swing") return "no swing without a press";
  if (fault == "hole-open") return "a round that is played ends";
  if (fault == "damage") return "files whole and readable at the next start";
  if (fault == "modal") return "no modal state without a way out";
  return nullptr;
}

Road Player::PlayRoad() const {
  // The turn played as a person plays it: the swing when it is awaited, then the after-shot choice as its menu
  // comes: a tap-in when the ball lies close enough, else Ok.
  return SwingAndChooseRoad("play the turn", "Tap-in", 2500);
}

}  // namespace soak
