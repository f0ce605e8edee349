// One machine of a soak run: the real program on an installation of its own, started, stopped and started again
// on the same files, driven through its input script's pipe (or, under X, through the X server) and watched
// through its status record, its log and the pictures it shows.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "soak/picture.h"
#include "winapi/status.h"

namespace soak {
namespace status = winapi::status;

struct MachineSetup {
  std::string program;               // the game
  std::filesystem::path folder;      // the machine's own folder: its installation, registry and outputs
  std::filesystem::path statusFile;  // where its status record is kept (best in memory: /dev/shm)
  int address = 2;                   // 127.0.0.N
  std::string portMap;               // WINAPI_PORT_MAP
  std::string display;               // an X display (":84") to show the window on; empty: headless
  std::vector<std::string> arguments = {"/NOINTRO"};
  std::vector<std::string> environment;  // more settings (the modem line's)
};

// How a run of the program ended.
struct Ending {
  int status = 0;  // as waitpid gives it
  std::string said;  // its standard output and error
  bool Exited() const;
  int Code() const;
  int Signal() const;
  std::string Describe() const;
};

class Machine {
 public:
  explicit Machine(MachineSetup setup);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  const MachineSetup& Setup() const { return setup_; }
  std::filesystem::path Drive() const { return setup_.folder / "drive"; }
  int Runs() const { return runs_; }
  pid_t Pid() const { return pid_; }

  // Starts the program on the installation as it stands; false when it cannot be started.
  bool Start();
  bool Running() const { return pid_ > 0; }
  // Whether a program still counted as running has in fact ended (it stays to be collected by Ended).
  bool Gone() const;
  // Once the program has ended by itself or on a signal: how. Collects it (Running() is false after).
  std::optional<Ending> Ended();
  void Signal(int signal) const;
  // Kills a program that is still running and collects it.
  Ending Kill();

  // Ready for input: the program reads its pipe and keeps its record.
  bool Ready();
  // Lines of the input script (several may go in one write: their times count from the same moment). False when
  // the program no longer reads them.
  bool Say(const std::string& lines);
  const status::Record* Status() const { return record_; }
  // The last box's caption and text, "caption\ttext".
  std::string LastBox() const;

  // The log's lines written since the last call (their date part cut off).
  std::vector<std::string> NewLogLines();
  // Asks for the picture shown and reads it; false when none came within `limitMs` of real time.
  bool Snap(Picture* picture, int limitMs, const std::function<void()>& meanwhile = {});

  // Nanoseconds the program's threads waited for a processor, and its processor time: what a loaded machine
  // takes from it, and whether it is busy or blocked.
  uint64_t RunDelayNs() const;
  uint64_t CpuNs() const;
  // Whether a thread of the program runs or waits for a processor now. The kernel adds a wait for a processor to the
  // run delay only once the wait has ended: on a loaded machine a thread may have waited seconds that do not show
  // yet.
  bool Runnable() const;
  // The program's threads as they stand: id, name, state and where each waits in the kernel.
  std::string Threads() const;
  // The same with each thread's time on a processor and waiting for one so far (ms): a line of a hang's history.
  std::string ThreadTimes() const;
  // Every thread's stack, as a debugger attached to the program shows it, written to `to`; false when none could be
  // taken (no debugger, the program gone). The program stays stopped only while the debugger is attached.
  bool Stacks(const std::filesystem::path& to) const;
  const std::filesystem::path& Folder() const { return setup_.folder; }

 private:
  void Unmap();

  MachineSetup setup_;
  pid_t pid_ = 0;
  int runs_ = 0;
  int pipe_ = -1;
  status::Record* record_ = nullptr;
  uintmax_t logOffset_ = 0;
  std::string logPending_;
  uint64_t snaps_ = 0;
  std::filesystem::path output_;
  // The sums of the program's threads' times, each thread's as last seen (by thread id).
  void SchedTimes() const;
  mutable pid_t schedOf_ = 0;
  mutable std::map<pid_t, std::pair<uint64_t, uint64_t>> threadTimes_;
  mutable uint64_t waitingNs_ = 0, runningNs_ = 0;
};

}  // namespace soak
