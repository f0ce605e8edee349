// SEDGEFEN's second hole in a running program (see runningprogram.h): Ada, the person at this machine, and the
// computer golfer Orla Fenwick.
#pragma once

#include <cstdio>

#include "course/roster.h"
#include "framework/core/services.h"
#include "frontend/frontend.h"
#include "golf/game.h"
#include "golf/player.h"
#include "support/programthread.h"

// Whether the main menu is up.
inline bool MainMenuUp() {
  bool menu = false;
  OnProgramThread([&] { menu = TeeOffButton != nullptr; });
  return menu;
}

// On the program's thread: the computer golfer Orla Fenwick takes part in the slot of the game's players.
inline void SeatOrlaFenwick(TGame& g, int slot) {
  const int pro = FindRosterProfessional("Orla Fenwick");
  playerInfo_s record;
  record.MakeDefaultGolfer(pro, false);
  std::snprintf(record.name, sizeof record.name, "%s", "Orla Fenwick");
  record.model = static_cast<uint32_t>(pro);
  record.flags |= kGolferNoFile | kGolferTakesPart;
  g.players->SetComputer(slot, true);
  TPlayer* orla = g.players->GetPlayer(slot);
  orla->SetGolfer(pro, record);
  KeepRosterName(orla, record);
  orla->flags |= kGolferTakesPart;
}

// On the program's thread at the main menu: Ada and Orla Fenwick take part; Tee off starts stroke play, which is then
// set to SEDGEFEN's second hole alone before the hole starts (the message that starts it is still in the queue).
inline void TeeOffOnHoleTwo() {
  TGame* g = CurrentGame();
  TPlayer* ada = g->players->GetPlayer(0);
  ada->flags |= kGolferTakesPart | kGolferFlag5;
  std::snprintf(ada->name, sizeof ada->name, "%s", "Ada");
  SeatOrlaFenwick(*g, 1);
  g->state.teeSet = 0;
  Svc().scene->SeedRandom15(7);
  BeginPlay(TeeOffButton);
  TGame* round = CurrentGame();
  round->state.firstHole = 1, round->state.hole = 1, round->state.holeCount = 1;
  // Both play from the back tee (the tournament tee), where the golden lists were made.
  for (int slot = 0; slot < 2; ++slot)
    if (TPlayer* p = round->players->GetPlayer(slot)) p->option4 = 3;
}
