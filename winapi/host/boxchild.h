// A window system's message box shown from a child process (SDL's box under X forks one and waits for it there).
// The child must never outlive the program, and a program asked to end must not wait on it for a person.
#pragma once

namespace winapi::host {

// While one lives on a thread, a process forked on that thread is a box's child: it dies with the program (however
// the program ends), and ends at once once the program is asked to end.
class BoxChildScope {
 public:
  BoxChildScope();
  ~BoxChildScope();
  BoxChildScope(const BoxChildScope&) = delete;
  BoxChildScope& operator=(const BoxChildScope&) = delete;
};

// The program is asked to end: the box up (if any) goes, as do those shown after (each answered as nobody answers).
void EndBoxChildren();
// True once EndBoxChildren ran: a box need not be shown.
bool BoxesEnded();

}  // namespace winapi::host
