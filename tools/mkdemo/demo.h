// The demo installation: every file the game reads, made by our own generators.
#pragma once

#include <string>

namespace mkdemo {

struct DemoOptions {
  std::string fontFolder = "/usr/share/consolefonts";  // Debian's console-setup-linux fonts
  int holes = 18;  // holes of SEDGEFEN written (fewer make quicker tests)
  // Every hole of SEDGEFEN a short par 3 without water: whole rounds played by scripted swings, which a loaded
  // machine times badly, end in a few strokes a hole.
  bool shortHoles = false;
  // Each hole's files as one archive "HOLEnn.viv" (entries named "HOLEnn.MIS" ...) and the course's shape file
  // in the course archive "<course>.viv" named by DISK.DAT, instead of loose files.
  bool archives = true;
  // The announcer's commentary (some 600 spoken families, seconds to make): the program writes it, tests that do
  // not listen to the announcer leave it out.
  bool commentary = false;
  std::string commentaryOnly;  // when set, only the families whose folder begins with it ("data|courses")
  // A folder MakeSharedDemoData made with the same font folder: its files are hard-linked into DATA instead of
  // being made again (empty: everything is made). The installation then shares their contents with that folder,
  // which a file written in place changes too: for installations that are only read or copied (a cache's).
  std::string sharedData;
  // A golfer of the demo's whom Today's Game starts with (a last game written when there is none); empty: none, as
  // a new installation of the game starts.
  std::string todaysGolfer;
};

// The part of DATA that depends on the font folder alone (menus, fonts, interface art, animations, sounds), made
// as `folder`/DATA (`folder` replaced) for installations to link through DemoOptions::sharedData. False with a reason in
// `error`.
bool MakeSharedDemoData(const std::string& folder, const std::string& fontFolder, std::string& error);

// Writes the installation below `folder`: everything generated lies in its DATA folder, which is built in a
// temporary folder and swapped into place in one step, so an interrupted run leaves the previous DATA (or
// none) and never half of one. Other entries of `folder` (players, saved games, the log) are left alone. The
// music disc's folder is written beside it as DISC (see sounds.h), and the card list "Cards.txt" of the
// card-detection module (modules/detect) in `folder` itself, where the game reads it beside its program.
// False with a reason in `error`.
bool MakeDemoInstallation(const std::string& folder, const DemoOptions& options, std::string& error);

// Links the programs of the folder `programs` into the installation as the launcher finds them: `launch` in
// `folder`, `hwscan` and `teebox` in its "qv99" folder (links made again when there). False with a reason in
// `error` when one of them is not in `programs` or cannot be linked.
bool LinkDemoPrograms(const std::string& folder, const std::string& programs, std::string& error);

}  // namespace mkdemo
