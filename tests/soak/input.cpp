/*
 * Feeds a list of timed events to the program under test in one of two ways. ScriptInput turns the
 * list into lines of text and hands them to the machine in a single Say call, while XInput builds
 * one xdotool command and starts it as a child on its display. XInput keeps the ids of its
 * children between calls: a new Play waits for the last xdotool to end, Done polls it, and the
 * destructor collects both it and the window used to take the focus away. Run and RunForText start
 * the processes, and Window remembers the target window for the current process id.
 */
#include "soak/input.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "soak/machine.h"

extern char** environ;

namespace soak {
namespace {

// Runs a program with DISPLAY set; its output read when `output` is given. The child's id, 0 when not started.
pid_t Run(const std::string& display, const std::vector<std::string>& args, int* output = nullptr) {
  // The wanted DISPLAY goes in first and the inherited one is skipped, so the child never sees
  // two.
  std::vector<std::string> env = {"DISPLAY=" + display};
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "DISPLAY=", 8) != 0) env.emplace_back(*e);
  std::vector<std::string> all = args;
  std::vector<char*> argv, envp;
  // The pointers are taken once the strings are complete, since a vector that grows could move
  // them.
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  int pipes[2] = {-1, -1};
  // Close-on-exec keeps the original pipe ends out of the child; the copy made on descriptor 1
  // does not inherit the flag.
  if (output && pipe2(pipes, O_CLOEXEC) != 0) return 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (output)
    posix_spawn_file_actions_adddup2(&actions, pipes[1], 1);
  else
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, all[0].c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (output) {
    // If the parent kept its write end open, a reader would never reach the end of the output. The
    // read end is handed over even when the start failed, so the caller has to close it.
    close(pipes[1]);
    *output = pipes[0];
  }
  return rc == 0 ? pid : 0;
}

std::string RunForText(const std::string& display, const std::vector<std::string>& args) {
  int out = -1;
  const pid_t pid = Run(display, args, &out);
  std::string text;
  if (pid > 0) {
    char buffer[512];
    // Reads to the end before waiting: a child blocked on a full pipe would never exit.
    for (ssize_t n; (n = read(out, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    waitpid(pid, nullptr, 0);
  }
  if (out >= 0) close(out);
  return text;
}

}  // namespace

// Times before 0 are raised to 0. A press of key 65 at 200 ms becomes "200 key 65 down".
bool ScriptInput::Play(Machine& machine, const std::vector<Event>& events) {
  std::string lines;
  for (const Event& e : events) {
    const std::string at = std::to_string(std::max(0, e.atMs));
    switch (e.kind) {
      case Event::kKey: lines += at + " key " + std::to_string(e.key) + (e.down ? " down\n" : " up\n"); break;
      case Event::kMove: lines += at + " move " + std::to_string(e.x) + " " + std::to_string(e.y) + "\n"; break;
      case Event::kButton:
        lines += at + (e.down ? " down " : " up ") + std::to_string(e.x) + " " + std::to_string(e.y) +
                 (e.button == 2 ? " right\n" : e.button == 3 ? " middle\n" : " left\n");
        break;
      case Event::kFocus: lines += at + (e.down ? " focus on\n" : " focus off\n"); break;
      case Event::kClose: lines += at + " close\n"; break;
    }
  }
  return machine.Say(lines);
}

// Turns a Windows virtual-key code into an X keysym name. Letters become lower case, because
// xdotool adds Shift for upper-case names. A code outside the table is played as space.
std::string XKeyName(int vk) {
  if ((vk >= 'A' && vk <= 'Z')) return std::string(1, static_cast<char>(vk - 'A' + 'a'));
  if (vk >= '0' && vk <= '9') return std::string(1, static_cast<char>(vk));
  // F1 is 0x70, so taking off 0x6F gives the number: 0x74 becomes F5.
  if (vk >= 0x70 && vk <= 0x7B) return "F" + std::to_string(vk - 0x6F);
  switch (vk) {
    case 0x08: return "BackSpace";
    case 0x09: return "Tab";
    case 0x0D: return "Return";
    case 0x10: return "Shift_L";
    case 0x11: return "Control_L";
    case 0x12: return "Alt_L";
    case 0x1B: return "Escape";
    case 0x20: return "space";
    case 0x21: return "Prior";
    case 0x22: return "Next";
    case 0x23: return "End";
    case 0x24: return "Home";
    case 0x25: return "Left";
    case 0x26: return "Up";
    case 0x27: return "Right";
    case 0x28: return "Down";
    case 0x2D: return "Insert";
    case 0x2E: return "Delete";
    case 0x6B: return "KP_Add";
    case 0x6D: return "KP_Subtract";
    case 0xBA: return "semicolon";
    case 0xBB: return "equal";
    case 0xBC: return "comma";
    case 0xBD: return "minus";
    case 0xBE: return "period";
    case 0xBF: return "slash";
    case 0xC0: return "grave";
    case 0xDB: return "bracketleft";
    case 0xDD: return "bracketright";
    default: return "space";
  }
}

XInput::~XInput() {
  // Not killed but waited for, so destruction can block until the remaining pauses and events have
  // been played.
  if (running_ > 0) waitpid(running_, nullptr, 0);
  if (other_ > 0) {
    kill(other_, SIGTERM);
    waitpid(other_, nullptr, 0);
  }
}

bool XInput::Done() {
  if (running_ <= 0) return true;
  // Collects the child without blocking. Setting the id to 0 keeps a later call from waiting for a
  // process that is already gone.
  if (waitpid(running_, nullptr, WNOHANG) == running_) running_ = 0;
  return running_ <= 0;
}

std::string XInput::Window(Machine& machine) {
  // The search starts a process, so its answer is kept while the machine has the same process id.
  // A restarted program has a new id and is searched for again, and an empty answer is not kept.
  if (windowOf_ != machine.Pid() || window_.empty()) {
    const std::string found = RunForText(display_, {"xdotool", "search", "--pid", std::to_string(machine.Pid()),
                                                    "--name", "Zarvo"});
    window_ = found.substr(0, found.find('\n'));
    windowOf_ = window_.empty() ? 0 : machine.Pid();
  }
  return window_;
}

bool XInput::Play(Machine& machine, const std::vector<Event>& events) {
  if (!machine.Running()) return false;
  // Blocks until the last batch has been played, so two batches never mix their keys and clicks.
  if (running_ > 0) waitpid(running_, nullptr, 0);
  running_ = 0;
  const std::string window = Window(machine);
  if (window.empty()) return false;
  std::vector<std::string> args = {"xdotool"};
  int at = 0;
  for (const Event& e : events) {
    // Event times count from the start of the batch, while xdotool sleeps for a length of time, so
    // the gap is what gets added. Events at 200, 200 and 950 ms give a sleep of 0.200, none, and
    // 0.750.
    if (e.atMs > at) {
      char pause[32];
      std::snprintf(pause, sizeof pause, "%.3f", (e.atMs - at) / 1000.0);
      args.insert(args.end(), {"sleep", pause});
      at = e.atMs;
    }
    switch (e.kind) {
      case Event::kKey: args.insert(args.end(), {e.down ? "keydown" : "keyup", XKeyName(e.key)}); break;
      case Event::kMove:
        args.insert(args.end(), {"mousemove", "--window", window, std::to_string(e.x), std::to_string(e.y)});
        break;
      case Event::kButton:
        // The pointer is moved first because xdotool's button commands act where the pointer is.
        args.insert(args.end(), {"mousemove", "--window", window, std::to_string(e.x), std::to_string(e.y),
                                 e.down ? "mousedown" : "mouseup", std::to_string(e.button)});
        break;
      case Event::kFocus:
        if (e.down) {
          args.insert(args.end(), {"windowactivate", window});
        } else {
          // Another program's window takes the focus, as a person's switch to it does.
          if (other_ <= 0 || waitpid(other_, nullptr, WNOHANG) == other_)
            other_ = Run(display_, {"xmessage", "-geometry", "+10+10", "another program"});
          // With --sync the search waits until the window exists, and windowactivate without an id
          // then acts on the window found.
          args.insert(args.end(), {"sleep", "0.3", "search", "--sync", "--name", "xmessage", "windowactivate"});
        }
        break;
      case Event::kClose: args.insert(args.end(), {"windowactivate", window, "key", "alt+F4"}); break;
    }
  }
  // Returns once the child has started, long before a batch with pauses has been played; Done
  // tells when it has ended.
  running_ = Run(display_, args);
  return running_ > 0;
}

}  // namespace soak
