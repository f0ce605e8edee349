// Input script files in parts. A line `await PATH` (no time) holds the rest of a script file: the lines after it
// play once those before it have and the file PATH exists, with their times counted from then, so that programs
// run side by side can be stepped by what they do rather than by guessed pauses. A line `mark PATH` is the other
// way round: once the lines before it have played the file PATH is made, and the lines after it play with their
// times counted from then, so that a test outside the program knows its input has reached it. The rest of the format
// is `ParseInputScript`'s (testing.h).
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
};
// False with the line and what is wrong in `error`. `ParseInputScript` refuses an `await` or `mark` line.
bool ParseInputScriptParts(const std::string& text, std::vector<ScriptPart>* parts, std::string* error);
}  // namespace winapi::testing
