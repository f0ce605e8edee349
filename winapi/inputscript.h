// Input script files in parts. A line `await PATH` (no time) holds the rest of a script file: the lines after it
// play once those before it have and the file PATH exists, with their times counted from then, so that programs
// run side by side can be stepped by what they do rather than by guessed pauses. A line `mark PATH` is the other
// way round: once the lines before it have played the file PATH is made, and the lines after it play with their
// times counted from then, so that a test outside the program knows its input has reached it. A line `follow PATH`,
// the script's last, makes the script go on from the file PATH (a named pipe, or a file that grows) once the lines
// before it have played: each line read from it is played as it comes, its times counted from when it was read, so
// that a driver outside the program can give its input step by step as it sees what the program does. There a line
// `snap PATH` writes the picture shown last to PATH (a binary PPM, made whole in one step). The pipe's end (its
// writer closing it) ends the script. The rest of the format is `ParseInputScript`'s (testing.h).
#pragma once

#include <string>
#include <vector>

#include "winapi/testing.h"

namespace winapi::testing {
// A script's parts: the first with no file to wait for or make, then one for each `await` or `mark` line.
struct ScriptPart {
  std::string await;
  std::vector<ScriptedEvent> events;
  std::string mark;
  std::string follow;
};
// False with the line and what is wrong in `error`. `ParseInputScript` refuses an `await`, `mark` or `follow` line.
bool ParseInputScriptParts(const std::string& text, std::vector<ScriptPart>* parts, std::string* error);
// Adds events to the script playing, their times counted from now (starts one when none plays).
void AppendInputScript(const std::vector<ScriptedEvent>& events);
// Writes the picture the host showed last to `path` as a binary PPM; false when none was shown or it cannot be written.
bool WriteShownPicture(const std::string& path);
}  // namespace winapi::testing
