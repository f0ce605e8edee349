// What a machine's program is doing, as a person would tell it and as the soak's invariants need it: read from its
// log, its status record and the pictures it shows.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace soak {

enum class Phase { kDown, kStarting, kMenus, kRound, kEnding };
const char* PhaseName(Phase phase);

// A golfer's strokes on a hole as the after-shot choices counted them.
struct CardEntry {
  std::string golfer;
  int hole = 0;
  int strokes = 0;
};

struct Track {
  Phase phase = Phase::kDown;
  // The round.
  int mode = -1;
  bool demonstration = false;
  bool network = false;
  int hole = 0;
  int slot = -1;
  std::string turn;  // "here", "elsewhere", "the computer's" for the golfer to play
  bool swingAwaited = false;
  std::map<std::string, int> swings;  // "slot|hole" -> swings of this machine's golfers, each on each hole
  int holesFinished = 0;  // holes of the round whose card was written
  int lastHoleCarded = 0;  // the number of the last of them
  std::map<std::string, int> card;  // "golfer|hole" -> strokes, from the after-shot choices
  std::vector<std::string> gameEnds;  // "Game End" lines of the round
  bool roundEnded = false;
  std::string roundCard;  // the round's card as the program wrote it at its end ("Round card: ")
  bool roundFinished = false;  // every hole of the demo has its strokes on the card: the round was played out
  // The front end and the network.
  bool lobby = false;
  bool clubhouse = false;
  bool hosting = false;
  std::vector<std::string> gamesListed;
  // The shutdown.
  bool nullLine = false;
  std::string nullCalls;
  bool gameEnded = false;

  // Takes a log line; returns a short name of what it says for the coverage, empty for nothing of note.
  std::string Take(const std::string& line);
  // A swing of the golfer to play on this machine: their count on the hole now.
  int CountSwing() { return ++swings[std::to_string(slot) + "|" + std::to_string(hole)]; }
  bool LocalTurn() const { return phase == Phase::kRound && turn == "here" && !demonstration; }
};

// Names of the game modes as the program numbers them.
const char* ModeName(int mode);

}  // namespace soak
