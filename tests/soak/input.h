// The person's hands: keys, pointer and buttons, the focus taken away and given back, the window closed. Headless
// they go into the program's input-script pipe; under X they go through the X server (xdotool) into the window, as a
// person's do.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace soak {

class Machine;

struct Event {
  enum Kind { kKey, kMove, kButton, kFocus, kClose };
  int atMs = 0;  // after the gesture's start
  Kind kind = kKey;
  int key = 0;       // kKey: a virtual-key code
  int x = 0, y = 0;  // kMove, kButton: client coordinates
  int button = 1;    // kButton: 1 left, 2 right, 3 middle
  bool down = true;  // kKey, kButton: down or up; kFocus: back (true) or away
};

class Input {
 public:
  virtual ~Input() = default;
  // Plays the events (times from now); false when the program takes no more input.
  virtual bool Play(Machine& machine, const std::vector<Event>& events) = 0;
  // Whether the events of the last gesture have all been given.
  virtual bool Done() { return true; }
  // Whether the program's status record counts each event as it is played (its input script plays them).
  virtual bool Counted() const { return false; }
};

// Into the input-script pipe the program follows.
class ScriptInput : public Input {
 public:
  bool Play(Machine& machine, const std::vector<Event>& events) override;
  bool Counted() const override { return true; }
};

// Through the X server on `display`, into the program's window.
class XInput : public Input {
 public:
  explicit XInput(std::string display) : display_(std::move(display)) {}
  ~XInput() override;
  bool Play(Machine& machine, const std::vector<Event>& events) override;
  bool Done() override;

 private:
  std::string Window(Machine& machine);
  std::string display_;
  std::string window_;
  pid_t windowOf_ = 0;
  pid_t running_ = 0;  // the xdotool playing the last gesture
  pid_t other_ = 0;    // the other program's window, which takes the focus away
};

// The key's name for xdotool.
std::string XKeyName(int vk);

}  // namespace soak
