// golferstats' rounds: a computer golfer of a level plays SEDGEFEN headless, its turns taken as the program takes
// them (meterround.h); the figures of its rounds and putts.
#pragma once

#include <string>

struct ComputerTurnRecord;

namespace golferstats {

struct Share {
  int holed = 0, tried = 0;
  void Add(bool in) {
    ++tried;
    holed += in ? 1 : 0;
  }
  std::string Text() const;
};

struct LevelFigures {
  double toPar = 0, putts = 0, threePutts = 0;
  int rounds = 0, best = 1000, worst = -1000;
  Share roundPutts[4], drill[4];
  int strokes[18] = {};  // the last round's strokes, hole by hole
};

// The demo installation in `folder` mapped as the game's drive, the course list, the golf library and the round of
// meterround.h set up; false (with a line on stderr) when SEDGEFEN is not there.
bool SetUpStats(const std::string& folder);
// Where the generator starts a level's round in a wind. The generator's states lie on short cycles, so a round
// that went on from where the last one ended would, after a few rounds, often start where an earlier one did and
// play it again: each round starts from a seed of its own.
uint32_t RoundSeed(int level, int wind, int round);
// One round of stroke play (the first `holes` holes) at a level in still air (wind 0) or the default wind (1); its
// figures added.
bool PlayRound(int level, int wind, LevelFigures& f, int holes = 18);
// Putts of each length from around every pin, in random directions, on the green only.
void PuttingDrill(int level, int wind, int perHole, LevelFigures& f);
// A computer golfer's turn that a game kept (LastComputerTurn), played again from its start: the same hole, slot and
// options, the golfer's record with its ball where it lay, the pin, the wind and the generator as they were.
// `played` is the tool's own record of the turn; false when the turn cannot be set up here.
bool ReplayTurn(const ComputerTurnRecord& start, ComputerTurnRecord& played);
struct Roll {
  double yards = 0;
  int shots = 0;
};
// How far a full shot rolls from where it first meets the ground (club 0 the driver from the tees, else from its
// reach short of each pin) over the holes where it lands on `surface`.
Roll RollOf(int club, unsigned char surface, int fairway, int greens);

}  // namespace golferstats
