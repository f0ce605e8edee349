// A real X display with a window manager, for tests of what a person's desktop does to the program: Xvfb and
// openbox on the display TEEBOX_TEST_DISPLAY names (":111"; tests on it run one at a time), or on a number the
// server finds free, and the X command-line tools that look at it and act on it. Tests skip without the tools.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/loadlimit.h"

namespace xdisplay {

inline bool Have(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// The first of the tools that is not installed; empty when all are.
inline std::string Missing() {
  for (const char* tool : {"Xvfb", "openbox", "xdotool", "xprop", "xwininfo", "xmessage"})
    if (!Have(tool)) return tool;
  return {};
}

// What a command prints on the display.
inline std::string Output(const std::string& display, const std::string& command) {
  const std::string line = "DISPLAY=" + display + " " + command + " 2>/dev/null";
  std::string out;
  if (FILE* p = popen(line.c_str(), "r")) {
    char buffer[512];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

// Starts a process group of its own running `argv` with `env` added; its output goes to `log`.
inline pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env,
                   const std::string& log, const std::string& folder = "") {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    setpgid(0, 0);
    if (!freopen(log.c_str(), "w", stdout) || !freopen(log.c_str(), "a", stderr)) _exit(126);
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(126);
    execvp(args[0], args.data());
    _exit(127);
  }
  setpgid(child, child);
  return child;
}

inline void End(pid_t group, int signal = SIGKILL) {
  if (group <= 0) return;
  kill(-group, signal);
  waitpid(group, nullptr, 0);
}

// The first window titled `title` on the display (its id as "0x…"), polled for up to `ms`; empty when none came.
inline std::string WaitForWindow(const std::string& display, const std::string& title, int ms) {
  for (int waited = 0; waited < ms; waited += 100) {
    std::istringstream lines(Output(display, "xwininfo -root -tree"));
    for (std::string line; std::getline(lines, line);) {
      const size_t id = line.find("0x"), named = line.find(" \"" + title + "\":");
      if (id != std::string::npos && named != std::string::npos) return line.substr(id, named - id);
    }
    usleep(100000);
  }
  return {};
}

// The window that has the window manager's focus ("0x…" as the root's property names it; empty when none).
inline unsigned long ActiveWindow(const std::string& display) {
  const std::string active = Output(display, "xprop -root _NET_ACTIVE_WINDOW");
  const size_t at = active.find("0x");
  return at == std::string::npos ? 0 : std::stoul(active.substr(at), nullptr, 16);
}

// Xvfb and openbox, ended with the object.
class Server {
 public:
  Server() = default;
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;
  // False with the reason in `why` when the display did not come up; logs go to `folder`.
  bool Start(const std::string& folder, std::string* why) {
    const std::string log = folder + "/xvfb.txt";
    const std::vector<std::string> screen = {"-screen", "0", "1024x768x24", "-nolisten", "tcp"};
    if (const char* wanted = std::getenv("TEEBOX_TEST_DISPLAY"); wanted && *wanted) {
      name_ = wanted;
      std::vector<std::string> argv{"Xvfb", name_};
      argv.insert(argv.end(), screen.begin(), screen.end());
      server_ = Spawn(argv, {}, log);
    } else {
      // The server picks a number nobody uses and says it on its output: tests started side by side never meet.
      std::vector<std::string> argv{"Xvfb", "-displayfd", "1"};
      argv.insert(argv.end(), screen.begin(), screen.end());
      // A server that ended without naming a display (one started beside it took the number it was taking) is
      // started again; so is one still silent at the limit (its start waits on helpers of its own, such as the
      // keyboard compiler, whose waits for a processor the limit does not see).
      for (int attempt = 0; attempt < 5 && name_.empty(); ++attempt) {
        if (server_) End(server_);
        server_ = Spawn(argv, {}, log);
        // A loaded machine may keep the server waiting for a processor: that time does not count.
        for (LoadLimit limit(30000, {server_}); name_.empty() && !limit.Expired();) {
          std::ifstream in(log);
          for (std::string line; std::getline(in, line);)
            if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) name_ = ":" + line;
          if (!name_.empty()) break;
          if (waitpid(server_, nullptr, WNOHANG) == server_) {
            server_ = 0;
            break;
          }
          usleep(100000);
        }
      }
      if (name_.empty()) {
        std::ifstream in(log);
        std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (said.size() > 400) said.erase(0, said.size() - 400);
        return *why = "the display server named no display (" + std::string(server_ ? "running" : "ended") +
                      "): " + said, false;
      }
    }
    const auto managed = [&] {
      return Output(name_, "xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos;
    };
    for (LoadLimit limit(60000, {server_}); !managed() && !limit.Expired();) {
      // A manager that could not reach the display yet (a socket left by a server killed before) has ended: it is
      // started again.
      if (manager_ && waitpid(manager_, nullptr, WNOHANG) == manager_) manager_ = 0;
      if (!manager_ && std::filesystem::exists("/tmp/.X11-unix/X" + name_.substr(1)))
        manager_ = Spawn({"openbox"}, {{"DISPLAY", name_}}, folder + "/openbox.txt");
      usleep(100000);
    }
    if (!managed()) return *why = "no window manager came up on " + name_, false;
    return true;
  }
  ~Server() {
    End(manager_, SIGTERM);
    End(server_, SIGTERM);
  }
  // Ends the display's server at once (the person's desktop gone).
  void Kill() {
    End(server_, SIGKILL);
    server_ = 0;
  }
  const std::string& name() const { return name_; }
  // The window manager's process (0 when none runs).
  pid_t manager() const { return manager_; }

 private:
  std::string name_;
  pid_t server_ = 0, manager_ = 0;
};

}  // namespace xdisplay
