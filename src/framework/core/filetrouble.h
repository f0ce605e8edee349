// What the player is told of a file the program refused as damaged or could not write: in the front end's own
// message dialog (a message box before the front end is up or after it is gone), and in the log; a file found
// again in a list is not told twice in a run. The program then goes on without the file.
#pragma once

#include <string>
#include <vector>

// "<what> is damaged (<why>) and <outcome>.", e.g. what = "The golfer file C:\Players\Ada.amt"; once a run unless
// `everyTime` (each attempt that meets it is a refusal of its own).
void TellDamagedFile(const std::string& what, const std::string& why, const std::string& outcome = "is left out",
                     bool everyTime = false);
// The same, kept until the front end reaches a safe point (a screen, no dialog up) and calls TellNotedFiles: for
// files refused while a screen is being built. Logged at once.
void NoteDamagedFile(const std::string& what, const std::string& why, const std::string& outcome);
// A text of the caller's own, kept for TellNotedFiles as above (neither logged nor checked against what was told).
void NoteForPlayer(const std::string& text);
// The box for a game file of another format: "Cannot open saved game, file format changed.", and on a line of its
// own the file (as `path` spells it), the name it is kept under when it was, and that a new game is set up.
std::string GameFormatChangedText(const std::string& path, const std::string& kept = "");
// Renames a damaged file that is about to be written over to the same name with ".bad" for its extension, replacing
// an older copy; the kept name, or "" when it could not be renamed (the file then stays as it is, to be written over).
std::string KeepDamagedFile(const std::string& path);
// An archive that is there but whose directory does not read: noted once, with what it holds left out.
void NoteRefusedArchive(const std::string& path, const std::string& why = "its directory cannot be read");
// Shows what was noted since, in one dialog; false when there was nothing.
bool TellNotedFiles();
// Whether something noted has not been told yet.
bool NotedFilesWaiting();
// What was noted since, one file a line ("" when nothing), for a caller that must say it before any dialog can.
std::string TakeNotedFiles();
// Several at once, in one dialog: each "<what>: <why>" of `problems`, with the outcome said once.
void TellDamagedFiles(const std::string& kind, const std::vector<std::string>& problems,
                      const std::string& outcome = "They are left out.");
// A save that failed for want of room: "Disk Full. <what> Not Saved" (e.g. what = "Settings") in a message box,
// once a run.
void TellDiskFull(const std::string& what);
// Whether `key` was told already this run; notes it when not (so a caller's own dialog tells it once too). A key
// that names a file is that file's, however its path is spelled (case, separators, "C:" or not), and an entry of an
// archive ("teeoff.fsh in C:\DATA\MENUS\menus.viv") is its archive's: each file on the disk is named once.
bool ToldBefore(const std::string& key);
// Why a file that is there cannot be taken at all: "it is empty", "a folder stands in its place", "it cannot be
// opened"; "" when it is not there (missing, which is not damage) or has bytes to read. `path` as CreateFileA takes it.
std::string UnreadableFileReason(const std::string& path);
// Forgets what was told (tests, and a new run of the program in the same process).
void ResetFileTrouble();
