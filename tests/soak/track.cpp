/*
 * Follows a machine's program through its log: Take compares the head of a line with the known
 * ones, updates the state and returns a short name for the coverage. The first match wins, and a
 * line that matches nothing leaves the state alone. Lines build on earlier ones: a round's start
 * clears what the last round left, the turn and card lines then fill it in, and the round's end
 * moves the phase back to the menus.
 */
#include "soak/track.h"

#include <cstdio>
#include <cstring>
#include <iterator>

namespace soak {
namespace {

// Searching backwards from position 0 can match only there, so this is a prefix test that does not
// scan the line.
bool Starts(const std::string& line, const char* head) { return line.rfind(head, 0) == 0; }

}  // namespace

const char* PhaseName(Phase phase) {
  switch (phase) {
    case Phase::kDown: return "down";
    case Phase::kStarting: return "starting";
    case Phase::kMenus: return "menus";
    case Phase::kRound: return "round";
    case Phase::kEnding: return "ending";
  }
  return "?";
}

const char* ModeName(int mode) {
  static const char* const kNames[] = {"stroke play", "practice", "tournament",   "skins",     "shoot-out",
                                       "none",        "online tournament", "match play", "four-ball", "foursomes",
                                       "driving range", "highlights"};
  // Valid modes are 0 to 11. A Track that has seen no round holds -1 and gets "mode ?".
  return mode >= 0 && mode < static_cast<int>(std::size(kNames)) ? kNames[mode] : "mode ?";
}

std::string Track::Take(const std::string& line) {
  if (Starts(line, "Game starting")) {
    *this = Track{};
    // Set after the reset, which puts the phase back to kDown and drops all that the previous
    // program run left.
    phase = Phase::kStarting;
    return "program starting";
  }
  if (Starts(line, "Game started")) {
    phase = Phase::kMenus;
    return "program started";
  }
  if (Starts(line, "Round started: ") || Starts(line, "Net round started: ")) {
    const bool net = Starts(line, "Net ");
    int m = -1;
    // Reads just past the head. Without a number there, m stays -1.
    std::sscanf(line.c_str() + (net ? std::strlen("Net round started: ") : std::strlen("Round started: ")), "mode %d", &m);
    phase = Phase::kRound;
    mode = m;
    network = net;
    demonstration = line.find("(demonstration)") != std::string::npos;
    hole = 0;
    slot = -1;
    turn.clear();
    swingAwaited = false;
    // The keys are only slot and hole, so counts left from an earlier round would be added to this
    // one's.
    swings.clear();
    holesFinished = lastHoleCarded = 0;
    card.clear();
    gameEnds.clear();
    roundEnded = false;
    roundCard.clear();
    roundFinished = false;
    lobby = clubhouse = false;
    return std::string(net ? "network round: " : demonstration ? "demonstration round: " : "round: ") + ModeName(m);
  }
  if (Starts(line, "Golfer to play: ")) {
    int s = -1, h = 0;
    char who[32] = {};
    // All three parts must be read before any is stored, so slot, hole and turn stay of one line.
    // "Golfer to play: slot 1 on hole 3, here" gives 1, 3 and "here", the word LocalTurn compares
    // with.
    if (std::sscanf(line.c_str(), "Golfer to play: slot %d on hole %d, %31[^\n]", &s, &h, who) == 3) {
      slot = s;
      hole = h;
      turn = who;
    }
    if (phase != Phase::kRound) phase = Phase::kRound;  // a resumed game or a practice hole starts without a line
    swingAwaited = false;
    return "turn: " + turn;
  }
  if (Starts(line, "Swing awaited: ")) {
    swingAwaited = true;
    return "swing awaited";
  }
  if (Starts(line, "Shot in flight: ")) {
    swingAwaited = false;
    return "shot in flight";
  }
  if (Starts(line, "After-shot choice ")) {
    // "After-shot choice Ok: NAME has N on hole H"
    const size_t colon = line.find(": ");
    // The last " has " is taken, so a name that holds the word stays whole. "After-shot choice Ok:
    // P1 has 4 on hole 2" sets card["P1|2"] to 4; a later choice on that hole replaces the count.
    const size_t has = line.rfind(" has ");
    int n = 0, h = 0;
    if (colon != std::string::npos && has != std::string::npos && has > colon &&
        std::sscanf(line.c_str() + has, " has %d on hole %d", &n, &h) == 2)
      card[line.substr(colon + 2, has - colon - 2) + "|" + std::to_string(h)] = n;
    return "after-shot: " + line.substr(std::strlen("After-shot choice "), line.find(':') - std::strlen("After-shot choice "));
  }
  if (Starts(line, "Game End ")) {
    gameEnds.push_back(line);
    return "game end";
  }
  if (Starts(line, "Hole result: ")) return "hole result";
  if (Starts(line, "Hole card: ")) {
    ++holesFinished;
    // The hole's own number, which need not equal the count above. It keeps its old value if the
    // line holds no number.
    std::sscanf(line.c_str(), "Hole card: hole %d", &lastHoleCarded);
    return "hole card";
  }
  if (Starts(line, "Round card: ")) {
    roundCard = line.substr(std::strlen("Round card: "));
    return "round card";
  }
  if (Starts(line, "Round ended")) {
    roundEnded = true;
    // The card, swings and finished holes are kept until the next round starts, so they can still
    // be read after the end.
    phase = Phase::kMenus;
    turn.clear();
    swingAwaited = false;
    return line;
  }
  if (Starts(line, "Saved game resumed")) return "saved game resumed";
  if (Starts(line, "Highlight shot playing: ")) {
    // A saved shot flown again: a round of its own that nobody plays.
    phase = Phase::kRound;
    // The index of "highlights" in ModeName; the main menu test below relies on it to tell a
    // replay from a round.
    mode = 11;
    demonstration = true;
    network = false;
    turn.clear();
    swingAwaited = false;
    swings.clear();
    return "highlight replay";
  }
  // Only a replay ends this way. In another round the same line changes nothing, and the phase
  // waits for "Round ended".
  if (Starts(line, "Main menu opened") && phase == Phase::kRound && mode == 11) {
    phase = Phase::kMenus;
    turn.clear();
    return "replay ended";
  }
  if (Starts(line, "Replay camera")) return "replay";
  if (Starts(line, "Network play entered") || Starts(line, "Net connection screen opened")) {
    phase = Phase::kMenus;
    turn.clear();
    swingAwaited = false;
    return Starts(line, "Network") ? "network: entered" : "network: connection screen";
  }
  if (Starts(line, "Net games lobby opened")) {
    lobby = true;
    return "network: lobby";
  }
  if (Starts(line, "Net game listed: ")) {
    // Names add up over the whole program run; only "Game starting" clears them.
    gamesListed.push_back(line.substr(std::strlen("Net game listed: ")));
    return "network: game listed";
  }
  if (Starts(line, "Clubhouse opened: ")) {
    clubhouse = true;
    hosting = line.find("hosting") != std::string::npos;
    return "network: clubhouse " + std::string(hosting ? "hosting" : "joined");
  }
  if (Starts(line, "Clubhouse player joined")) return "network: player joined";
  // Skips "Modem" and the character after it: "Modem play opened" becomes "modem: play opened".
  if (Starts(line, "Modem")) return "modem: " + line.substr(6);
  if (Starts(line, "Game mode chosen: ")) return "game mode chosen";
  if (Starts(line, "Null service calls: ")) {
    // Tells a line with nothing after its head from no line at all. The state changes here
    // although the name returned is empty.
    nullLine = true;
    nullCalls = line.substr(std::strlen("Null service calls: "));
    return {};
  }
  if (Starts(line, "Game ended")) {
    gameEnded = true;
    phase = Phase::kEnding;
    return "program ended";
  }
  if (Starts(line, "Chat line")) return "chat";
  if (Starts(line, "Round message: ")) return "round message";
  if (Starts(line, "Closed while away") || Starts(line, "Held while away") || Starts(line, "Back after")) return "focus away";
  return {};
}

}  // namespace soak
