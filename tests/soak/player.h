// The person at one machine: looks at what the program shows, does something a person might do there (a key, a
// click on what looks like a control, a drag, the focus taken away, the window closed, the program stopped and
// started again), now and then walks a road to somewhere (a round of a mode, the range, the highlights, the main
// menu) and plays a round through; and checks the invariants all the time.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "soak/dice.h"
#include "soak/input.h"
#include "soak/machine.h"
#include "soak/picture.h"
#include "soak/report.h"
#include "soak/track.h"

namespace soak {

using Clock = std::chrono::steady_clock;

struct Settings {
  std::string program;
  std::filesystem::path work;
  std::string display;  // X display; empty: headless
  uint64_t seed = 1;
  int machines = 1;
  bool lan = false;
  int hangMs = 2000;        // a program blocked this long (unstarved) after input has hung
  int busyHangMs = 30000;   // a program busy this long without answering input has hung
  int startMs = 180000;     // a start that shows nothing for this long (unstarved) has hung
  int stuckSteps = 40;      // steps on one unchanging picture before the way out is looked for
  bool chaos = true;        // random input besides the roads
  uint64_t freezeAtStep = 0;  // the program is stopped (SIGSTOP) at this step: the hang check must find it
  bool calm = false;        // keeps to the roads more (a short run that is to get somewhere)
  int restartPercent = 100; // how much of the stopping and starting a run does (0 none)
  std::string firstGoal;    // what the person sets out to do first: "round", "range" (a round on the
                            // driving range), "highlights", "saved", "wander"; empty: any
  int holes = 2;            // holes of the demo course: a round that has them all on its card was played out
  // Faults the soak puts into what it gives or reads, each of which an invariant must find (--fault): "swing" (the
  // presses reach the program unseen: each swing comes by itself), "hole-open" (the program seems never to leave the first hole),
  // "damage" (a golfer file and a saved game damaged before the first start), "modal" (while a dialog or box is up, the
  // person's input never reaches the program: it holds the person for good).
  std::set<std::string> faults;
  bool Fault(const char* name) const { return faults.count(name) != 0; }
};

// The invariant each fault breaks.
const char* InvariantOfFault(const std::string& fault);

// A road step: what to do, and what must follow before the next step.
struct RoadStep {
  enum Kind { kClick, kKey, kType, kWait, kSwing, kChoose };
  Kind kind = kClick;
  int x = 0, y = 0;  // kClick: a point of the 800 x 600 layout
  int key = 0;
  std::string text;
  std::string screen;  // the screen that must show before it (empty: any)
  std::string expect;  // a log line that must follow (empty: none)
  std::string peerLine;  // a log line another machine must have written since the road began, before it (empty: none)
  int limitMs = 20000; // for the line, or the screen
  int pauseMs = 1200;  // after the step, before the next
  bool hover = false;  // kClick: the pointer rests on the place a moment before the press (the round's buttons)
  int modifier = 0;    // kKey: held about the key (Alt for a dialog button's hot key)
  bool onDialog = false;  // taken only once a dialog is up (within the limit)
};

// Steps made short: a click at a point of the 800 x 600 layout, a key, typed text, a wait for a log line, a swing.
RoadStep ClickStep(int x, int y, std::string screen = "", std::string expect = "", int limitMs = 20000,
                   int pauseMs = 1200);
RoadStep KeyStep(int key, std::string expect = "", int limitMs = 20000, int pauseMs = 1200);
RoadStep TypeStep(std::string text, int pauseMs = 1000);
// A dialog's Ok (Alt and its hot key) once one is up, and its closing awaited.
RoadStep AnswerStep(int limitMs = 20000, int pauseMs = 1200);
RoadStep WaitStep(std::string expect, int limitMs, int pauseMs = 1000);
RoadStep SwingStep(int pauseMs);
// The after-shot menu's row named `text` (its last "After-shot menu: " line tells the rows), else its Ok.
RoadStep ChooseStep(std::string text, int pauseMs);
// From the main menu: the Golfers screen emptied of its selection, then the first golfer of one's own and `pros` more
// of the computer's put on it, and back.
std::vector<RoadStep> GolfersSteps(int pros);
// From the main menu: a game mode (the row of the Game Modes list) chosen, and back.
std::vector<RoadStep> GameModeSteps(int row);

struct Road {
  std::string name;
  std::vector<RoadStep> steps;
  bool calm = false;           // walked with care (a network game that others wait on): a hand seldom slips
  size_t next = 0;
  bool waiting = false;        // the step's action was taken; its line is awaited
  Clock::time_point since{};   // when the step began waiting
  Clock::time_point readyAt{}; // the next step may not start before
  size_t linesAtStep = 0;
  std::vector<size_t> peerLinesAtStart{};  // how many lines each other machine had written when the road began
};

class Player {
 public:
  Player(const Settings& settings, int index, Report* report, Input* input);
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // The machine's installation, copied from the master.
  bool Install(const std::filesystem::path& master, const std::string& portMap,
               const std::vector<std::string>& environment = {});
  void Tick(Clock::time_point now);
  // The end of the run: the program closed as a person closes it and its end checked.
  void Finish();
  uint64_t Steps() const { return step_; }
  const Track& Tracked() const { return track_; }
  int Index() const { return index_; }
  Machine& Host() { return *machine_; }
  // The other machines of a network game (for the cards).
  void SetPeers(std::vector<Player*> peers) { peers_ = std::move(peers); }
  // Starts a road now (the network roads are started by the run).
  void Walk(Road road);
  bool Walking() const { return road_.has_value(); }
  // On the road to a network game, or playing one.
  bool InNetworkGame() const {
    return (road_ && road_->calm) || (track_.phase == Phase::kRound && track_.network);
  }
  // Called to a network game: the person goes back to the main menu and waits there for the others (the run then
  // starts the game's road); let go when the game's road starts or the others do not come.
  void Gather(bool on) {
    gathering_ = on;
    bareLooks_ = 0;
  }
  bool Gathered() const {
    return gathering_ && !road_ && track_.phase == Phase::kMenus && screen_ == "Main Menu" && MainMenuBare() &&
           bareLooks_ >= 2;
  }
  const std::vector<std::string>& LinesSeen() const { return lines_; }
  std::string ScreenName() const { return screen_; }

 private:
  void Start(Clock::time_point now);
  void OnEnded(const Ending& ending, Clock::time_point now);
  void ReadLog(Clock::time_point now);
  void CheckRecord(Clock::time_point now);
  // `judge` false: the answer is only followed, a hang not yet told.
  void CheckAnswer(Clock::time_point now, bool judge = true);
  void Look(Clock::time_point now);
  void Act(Clock::time_point now);
  bool RoadStepNow(Clock::time_point now, Dice& dice);
  void Chaos(Clock::time_point now, Dice& dice);
  void WayOut(Clock::time_point now);
  // A dialog or box holds the program: the person, once it has been up a while (and no road answers it), tries a way
  // out at each step; one that no way out closes within a deadline fails. False when nothing holds it.
  bool LeaveModal(Clock::time_point now, Dice& dice);
  // Whether a dialog of the program's own or a box is up now.
  bool Modal() const;
  // `seen` false: the presses among them are not counted as the person's (the "swing" fault).
  void Give(const std::vector<Event>& events, Clock::time_point now, bool seen = true);
  // Whether a point of the picture lies on the power meter of the round's shot controls.
  bool OnMeter(int x, int y) const;
  // A line that tells a damaged file, as the program tells it in its log; not the refusal of a hole that the demo
  // course does not have (a round longer than the demo ends so).
  bool TellsDamage(const std::string& line) const;
  // The saves, the saved shots: told by their files appearing.
  void WatchSaves();
  // The faults put in before a start (--fault damage).
  void PutFaults();
  // Playing a round out (a round of one's own, a network round): no main menu check, no stops, fewer slips.
  bool PlayingOut() const;
  bool AnyInNetworkGame() const;
  void Fail(const std::string& invariant, const std::string& detail);
  void Stop(int signal, Clock::time_point now, const char* why);
  // Stops a hung program where it is and writes its threads' stacks; says where they are, for a failure's text.
  std::string HungStacks();
  void NoteSlowAnswer(Clock::time_point now, double unstarved, uint64_t cpu);
  void CheckFilesAfterEnd(bool orderly);
  void CheckStartFiles();
  void CompareCards();
  // A round's card as the program wrote it, cut to the holes of the demo course.
  std::string PlayedCard(const std::string& card) const;
  uint64_t Counters() const;
  // Milliseconds of the program's own time since `since` (when its threads' run delay was `delayThen`).
  double Unstarved(Clock::time_point since, uint64_t delayThen, Clock::time_point now) const;
  bool Delivered() const;
  bool Answered();
  // Whether another machine wrote a line holding `line` since the road `r` began.
  bool PeerWrote(const Road& r, const std::string& line) const;
  int Width() const;
  int Height() const;
  // A point of the 800 x 600 front end at the picture's size now.
  std::pair<int, int> Scaled(int x, int y) const;
  std::string Context() const;
  // No box lies over the main menu (its quit question, a help text): the Today's Game panel shows at its foot.
  bool MainMenuBare() const;
  Road MainMenuRoad() const;
  std::vector<std::vector<Event>> WaysBack() const;
  Road TeeOffRoad(Dice& dice) const;
  Road HighlightsRoad() const;
  Road SavedGameRoad(bool ours) const;
  Road SaveGameRoad() const;
  Road SaveShotRoad() const;
  void ChooseGoal(Dice& dice);
  // What the person means to do for a while: wander, or get somewhere and do something there.
  enum class Goal { kWander, kRound, kHighlights, kSavedGame };
  Goal goal_ = Goal::kWander;
  bool teedOff_ = false;
  bool frozen_ = false;  // stopped by the run (--freeze-at)
  bool gathering_ = false;
  int bareLooks_ = 0;  // looks in a row, with no input between, at the bare main menu while called to a network game
  uint64_t netRoundStep_ = 0;  // the step a network round started at
  uint64_t goalUntil_ = 0;
  Road PlayRoad() const;

  Settings settings_;
  int index_;
  Report* report_;
  Input* input_;
  std::unique_ptr<Machine> machine_;
  Track track_;
  std::vector<Player*> peers_;

  uint64_t step_ = 0;
  uint64_t sent_ = 0;  // events given to this run of the program
  Clock::time_point nextAt_{};
  Clock::time_point restartAt_{};
  bool started_ = false;
  Clock::time_point startedAt_{};
  uint64_t delayAtStart_ = 0;
  bool gameStarted_ = false;  // "Game started" seen in this run
  Clock::time_point gameEndedAt_{};  // when "Game ended" was read
  uint64_t boxesAtStart_ = 0;

  // What the person holds and where the pointer is.
  std::map<int, int> heldKeys_;  // key -> steps until it is let go
  int heldButton_ = 0;
  int buttonSteps_ = 0;
  int pointerX_ = 400, pointerY_ = 300;
  bool away_ = false;
  int awaySteps_ = 0;

  // Stopping: what the program was asked to do, and since when.
  enum class Asked { kNothing, kClose, kTerminate, kKill };
  Asked asked_ = Asked::kNothing;
  Clock::time_point askedAt_{};
  uint64_t delayAtAsk_ = 0;

  // The answer to the last input.
  bool pending_ = false;
  Clock::time_point pendingSince_{};
  uint64_t pendingCounters_ = 0, pendingDelay_ = 0, pendingCpu_ = 0;
  // While an answer is slow: how the program's threads stood, a line each time that changed (written with a hang).
  std::vector<std::string> pendingHistory_;
  std::string pendingLast_;
  int pendingNoted_ = 0;

  // The swing and its press.
  uint64_t raises_ = 0;
  bool pressSinceTurn_ = false;
  Clock::time_point pressDueAt_{};  // when the last press given falls due
  Clock::time_point lastLogRead_{};
  std::string lastTurnKey_;

  // What is seen.
  Picture picture_;
  Cells cells_;
  std::vector<bool> moving_;
  std::vector<Spot> spots_;
  std::string signature_;
  std::string screen_;
  std::string lastScreen_;  // the front-end screen of the last look
  std::string lastSeen_;  // the screen the last look took the picture for, in any phase
  int stuckSteps_ = 0;
  Clock::time_point stuckSince_{};
  size_t linesAtLook_ = 0;
  bool probing_ = false;
  // The dialogs up now (their "Dialog opened" lines less their "Dialog closed" ones), and the modal state the person
  // is in: since when, and the ways out tried.
  int dialogsUp_ = 0;
  int boxesUp_ = 0;  // boxes of the system up at the last look
  std::string modalWhat_;
  bool modal_ = false;
  uint64_t modalStep_ = 0;
  Clock::time_point modalSince_{};
  uint64_t modalDelay_ = 0;
  int modalTries_ = 0;
  bool finishing_ = false;  // the run's end: the program closed
  bool chatUnsent_ = false;  // a network round's chat line typed and not sent

  std::vector<std::string> lines_;  // this run's log lines
  std::optional<Road> road_;
  uint64_t nextMenuCheck_ = 0;  // step of the next check that the main menu can be reached
  int menuRoadSteps_ = 0;
  Clock::time_point menuRoadSince_{};
  uint64_t menuRoadDelay_ = 0;
  bool cardsCompared_ = false;
  // What was played out and kept.
  int saveTries_ = 0;               // saves of the round set out on (the round ends with the one that comes about)
  bool shotSavedThisRound_ = false;
  bool resumeDue_ = false;          // a game was saved: the person resumes it next
  bool replayDue_ = false;          // a shot was saved: the person replays it next
  bool replayStarted_ = false;      // a highlight's replay began: watched once the screen comes back
  bool resumed_ = false;            // the round now is a saved game resumed
  size_t savesSeen_ = 0, shotsSeen_ = 0;
  bool savesWatched_ = false;
  int roundSwings_ = 0;             // swings of this round here
  int savedPictures_ = 0;
  std::set<std::string> screensSaved_;
  std::ofstream trace_;  // each step's context and input, to follow a run afterwards
};

// The screen a title signature names: a known screen's name, else "screen <first bits>".
std::string ScreenOfSignature(const std::string& signature);

}  // namespace soak
