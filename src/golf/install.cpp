#include "golf/install.h"

#include <cstring>
#include <string>

#include "framework/core/errors.h"
#include "framework/core/filetrouble.h"
#include "framework/core/golferdata.h"
#include "framework/core/paths.h"
#include "framework/core/registry.h"
#include "framework/core/services.h"
#include "golf/aigolfer.h"
#include "golf/game.h"
#include "golf/golfmsg.h"
#include "golf/shotfile.h"

namespace {

class GolfGame : public GameProvider {
 public:
  const char* Name() const override { return "golf"; }
  int CreateGame(int mode) override {
    // Golf messages go to the queue window, which hands them back to the current game.
    GolfMainWindow = Facts().queueWindow;
    const int made = ::CreateGame(mode);
    useGolferFolder();
    return made;
  }
  // Golfers' statistics are saved at game over into the installation's golfer folder.
  void SetInstallRoot(const PathRecord& root) override {
    char players[MAX_PATH];
    golferFolder_ = PathJoin(&root, "Players", players, sizeof players) ? players : "";
    useGolferFolder();
  }
  void DeleteGame() override {
    if (TGame* game = CurrentGame())
      if (game->players) game->players->ReleaseAllTables();
    DeleteCurrentGame();
  }
  bool GameExists() override { return CurrentGame() != nullptr; }
  // Only a running round is paused: a round that ended while the game was away must not hold every later
  // message from other machines back.
  bool GamePaused() override {
    const TGame* game = CurrentGame();
    return game && game->paused != 0 && game->roundRunning;
  }
  void HandleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
    if (TGame* game = CurrentGame()) game->HandleMessage(message, wParam, lParam);
  }
  bool RoundInProgress() override { return CurrentGame() && CurrentGame()->roundRunning; }
  void SetRoundPaused(bool paused) override {
    if (TGame* game = CurrentGame()) game->paused = paused ? 1 : 0;
  }
  // The round ends (its hole released, nothing running), the golfers keep their files and the game is written
  // to "LastGame.dat" in the root folder, from where the next start resumes it. A network round is not: it cannot
  // go on without its group, and the file keeps the game this machine had before it.
  void EndRoundAndSave(PathRecord* root) override {
    TGame* game = CurrentGame();
    if (!game || !root) return;
    game->ReleaseHole();
    game->roundRunning = 0;
    game->paused = 0;
    char players[MAX_PATH];
    if (game->players && PathJoin(root, "Players", players, sizeof players)) game->players->SaveGolferFiles(players);
    game->gameFileWritten = 0;
    // The program's own practice leaves the last game as the player set it up; a network game is never saved.
    if (game->ownPractice || game->networked) return;
    const int saved = ::SaveGameFile(root, "LastGame.dat");
    game->gameFileWritten = saved == 0 ? 1 : 0;
    if (saved == ERR_DISKFULL) TellDiskFull("Last Game");
    else if (!game->gameFileWritten) WriteLogLine("Could not write LastGame.dat");
  }
  bool GameFileWritten() override { return CurrentGame() && CurrentGame()->gameFileWritten; }
  int LoadGameFile(PathRecord* root, const char* name) override {
    if (!root || !name) return 7;  // file was not found
    char path[MAX_PATH];
    const bool named = PathJoin(root, name, path, sizeof path);
    // A file that is there but holds nothing to read (empty, a folder in its place) is damaged, not missing.
    if (const std::string why = named ? UnreadableFileReason(path) : std::string(); !why.empty()) {
      NoteDamagedFile(std::string("The game file ") + path, why, "a new game is set up");
      useGolferFolder();
      return 2;
    }
    const int result = ::LoadGameFile(root, name);
    if (result == 0) GolfMainWindow = Facts().queueWindow;
    // A damaged file is written over by the new game's at the next save: it is kept beside it first, and the player
    // is told where.
    if (result == 2 && named) {
      const std::string kept = KeepDamagedFile(path);
      NoteDamagedFile(std::string("The game file ") + path, GameStateRefusal(),
                      (kept.empty() ? "" : "is kept as " + kept + ", and ") + "a new game is set up");
    }
    // A format word that is not this program's: the player is told the format changed, in a box at the front end's
    // next safe point, whichever load met it (the start's, or the return from a practice or a network game); the log
    // says why. Once however often the program reads the file again.
    if (result == 5 && named) {
      const std::string kept = KeepDamagedFile(path);
      if (!ToldBefore(path)) {
        WriteLogLine((std::string("The game file ") + path + " is damaged or of another program's format (" +
                      GameStateRefusal() + "): a new game is set up")
                         .c_str());
        NoteForPlayer(GameFormatChangedText(path, kept));
      }
    }
    useGolferFolder();
    return result;
  }
  void SetDefaultCourse() override {
    if (TGame* game = CurrentGame()) game->SetDefaultCourse();
  }
  std::string SaveShot(const std::string& comment) override { return ::SaveShot(comment); }
  int PlayHighlightShot(const std::string& fileName) override {
    const int result = ::PlayHighlightShot(fileName);
    if (result == 0 || CurrentGame()) GolfMainWindow = Facts().queueWindow;
    return result;
  }
  const char* CurrentCourseFolder() override { return CurrentGame() ? CurrentGame()->courseName.c_str() : ""; }
  // Messages from other machines reach the golf handler as the records it reads.
  intptr_t PeerArgument(uint32_t id, uint32_t sender, const uint8_t* body, size_t bytes, intptr_t) override {
    return GolfArgumentFromPeer(id, sender, body, bytes);
  }
  void ReleasePeerArgument(intptr_t argument) override { GolfBlockFree(reinterpret_cast<void*>(argument)); }
  static_assert(kPeerArgumentRefused == kPeerRefused);
  // The saved-game files of the course layer hold the game's state as bytes.
  int SaveGameState(std::vector<uint8_t>& out) override { return SaveGameBytes(out); }
  int LoadGameState(const uint8_t* data, size_t size) override {
    const int result = LoadGameBytes(data, size);
    if (result == 0) GolfMainWindow = Facts().queueWindow;
    return result;
  }
  std::string GameStateRefusal() override { return ::GameStateRefusal(); }
  void FreeComputerGolferTables() override { ComputerGolferFreeTables(); }
  // Every model swings through the one figure the scene reads from "DATA\GOLFER": its table and the two movies it
  // names, all in the golfer folder itself.
  int GolfersInPlay(GolferInPlay* out, int max) override {
    static const GolferModelFiles kFigure = [] {
      GolferModelFiles files{};
      const char* const names[] = {"G01SWING.TAB", "g01swing.fsh", "g01putt.fsh"};
      for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i) std::strcpy(files.names[i][0], names[i]);
      return files;
    }();
    const TGame* game = CurrentGame();
    if (!game || !game->players || !out) return 0;
    int count = 0;
    for (int s = 0; s < TPlayerList::kSlots && count < max && count < 4; ++s) {
      const TPlayer* p = game->players->GetPlayer(s);
      if (!p || !(p->flags & kGolferTakesPart)) continue;
      names_[count].assign(p->name, strnlen(p->name, sizeof p->name));
      out[count] = {names_[count].c_str(), "G01", &kFigure};
      ++count;
    }
    return count;
  }
  void AssignGolferModels() override {
    if (TGame* game = CurrentGame()) game->AssignGolferModels();
  }

 private:
  void useGolferFolder() {
    if (TGame* game = CurrentGame()) game->golferFolder = golferFolder_;
  }
  std::string golferFolder_;
  std::string names_[4];  // the names GolfersInPlay hands out
};

GolfGame gGame;

}  // namespace

void InstallGolfServices() { Svc().game = &gGame; }
