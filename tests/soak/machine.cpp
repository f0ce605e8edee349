/*
 * Runs one program as a child process and watches it from outside. Start makes a new input fifo
 * and a script that follows it, then spawns the program with an environment built for it; Ready
 * attaches to the status record and the fifo once the program has them open. Say and Snap write to
 * that fifo, LastBox reads the mapped record, NewLogLines the log file, and the thread methods
 * /proc. A pid_ above zero means a child not yet collected: Ended and Kill collect it, set pid_ to
 * 0 and drop mapping and pipe.
 */
#include "soak/machine.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

extern char** environ;

namespace soak {
namespace fs = std::filesystem;

bool Ending::Exited() const { return WIFEXITED(status); }
// A real exit code lies in 0 to 255, so -1 cannot be mistaken for one.
int Ending::Code() const { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
int Ending::Signal() const { return WIFSIGNALED(status) ? WTERMSIG(status) : 0; }
std::string Ending::Describe() const {
  if (Exited()) return "exit " + std::to_string(Code());
  if (Signal()) return std::string("signal ") + strsignal(Signal());
  return "status " + std::to_string(status);
}

namespace {

// Starts args[0] (looked up on the path) with `env` (this process's when null), no input and its output and errors
// into `output`, in `folder` when one is given; its process, or 0.
pid_t SpawnTo(std::vector<std::string>& args, std::vector<std::string>* env, const std::string& output,
              const std::string& folder) {
  // The arrays point into the strings of `args` and `env`, which must stay unchanged until the
  // spawn call has returned.
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (env) {
    for (auto& e : *env) envp.push_back(e.data());
    envp.push_back(nullptr);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // The child carries these actions out in order: errors share the already opened output file and
  // its offset, so the two streams do not overwrite one another. The folder is changed last, so a
  // relative `output` is still found from this process's own folder.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env ? envp.data() : environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : 0;
}

}  // namespace

Machine::Machine(MachineSetup setup) : setup_(std::move(setup)) {}

Machine::~Machine() {
  if (pid_ > 0) Kill();
  Unmap();
}

// Puts both fields back to their empty values, so a second call does nothing and the next Ready
// attaches anew.
void Machine::Unmap() {
  if (pipe_ >= 0) close(pipe_);
  pipe_ = -1;
  if (record_) munmap(record_, sizeof(status::Record));
  record_ = nullptr;
}

// Call it with no child left to collect: pid_ is overwritten below.
bool Machine::Start() {
  Unmap();
  std::error_code ec;
  const fs::path fifo = setup_.folder / "input";
  // mkfifo fails when the name is already taken, so the last run's fifo has to go first.
  fs::remove(fifo, ec);
  if (mkfifo(fifo.c_str(), 0600) != 0) return false;
  std::ofstream(setup_.folder / "script") << "follow " << fifo.string() << "\n";
  // Without this, Ready could find the last run's record before the new program has made its own.
  fs::remove(setup_.statusFile, ec);
  // The log goes on from run to run: this run's lines are those after its end now.
  logOffset_ = fs::exists(Drive() / "ZQLog.Log", ec) ? fs::file_size(Drive() / "ZQLog.Log", ec) : 0;
  // Half a line left from the last run must not be joined to this run's first line.
  logPending_.clear();
  ++runs_;
  output_ = setup_.folder / ("run" + std::to_string(runs_) + ".out");

  std::vector<std::string> env = {
      "WINAPI_REGISTRY=" + (setup_.folder / "registry.txt").string(),
      "WINAPI_DRIVE_C=" + Drive().string(),
      "WINAPI_DRIVE_D=" + (Drive() / "DISC").string(),
      "WINAPI_MODULE_FILE=C:\\teebox.exe",
      "WINAPI_STATUS=" + setup_.statusFile.string(),
      "WINAPI_INPUT_SCRIPT=" + (setup_.folder / "script").string(),
      "WINAPI_NET_ADDRESS=127.0.0." + std::to_string(setup_.address),
      "WINAPI_AUDIO=null",
      "SDL_AUDIODRIVER=dummy",
  };
  if (!setup_.portMap.empty()) env.push_back("WINAPI_PORT_MAP=" + setup_.portMap);
  env.insert(env.end(), setup_.environment.begin(), setup_.environment.end());
  // Under X the drivers SDL loads leave blocks the leak checker would report; headless every leak is the program's.
  const char* asan = std::getenv("ASAN_OPTIONS");
  // The caller's own options stay in front, where later ones override them: "a=1" becomes
  // "a=1:detect_leaks=0:log_exe_name=0" under X.
  std::string asanOptions = asan && *asan ? std::string(asan) + ":" : "";
  if (setup_.display.empty()) {
    env.push_back("WINAPI_HOST=headless");
  } else {
    env.push_back("WINAPI_HOST=sdl");
    env.push_back("DISPLAY=" + setup_.display);
    asanOptions += "detect_leaks=0:";
  }
  env.push_back("ASAN_OPTIONS=" + asanOptions + "log_exe_name=0");
  // The rest of this process's environment is passed on without the names decided above, so a
  // caller's setting cannot compete with them. Headless, DISPLAY is thus left out altogether.
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "WINAPI_", 7) != 0 && std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0 &&
        std::strncmp(*e, "DISPLAY=", 8) != 0 && std::strncmp(*e, "SDL_AUDIODRIVER=", 16) != 0)
      env.emplace_back(*e);
  std::vector<std::string> args = {setup_.program};
  args.insert(args.end(), setup_.arguments.begin(), setup_.arguments.end());
  pid_ = SpawnTo(args, &env, output_, Drive());
  return pid_ > 0;
}

std::optional<Ending> Machine::Ended() {
  if (pid_ <= 0) return std::nullopt;
  int status = 0;
  const pid_t done = waitpid(pid_, &status, WNOHANG);
  // waitpid gives 0 while the child still runs and -1 on an error; both count as not ended.
  if (done != pid_) return std::nullopt;
  // Once collected, the number may be given to another process, so it must not be signalled any
  // more.
  pid_ = 0;
  Unmap();
  std::ifstream in(output_, std::ios::binary);
  return Ending{status, std::string((std::istreambuf_iterator<char>(in)), {})};
}

bool Machine::Gone() const {
  if (pid_ <= 0) return true;
  siginfo_t info{};
  // WNOWAIT leaves the child to be collected, so Ended still gets its status. waitid also returns
  // 0 when nothing has ended; si_pid then stays 0, which is why it is compared.
  return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_;
}

void Machine::Signal(int signal) const {
  // A pid of 0 would send the signal to this process's own group.
  if (pid_ > 0) kill(pid_, signal);
}

Ending Machine::Kill() {
  // With no child to kill this stays 0, which Ending reads as "exit 0", along with the last run's
  // output.
  int status = 0;
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    // SIGKILL cannot be caught, so a blocking wait will do. A child that had already ended by
    // itself still gives its own status here, not the kill.
    waitpid(pid_, &status, 0);
    pid_ = 0;
  }
  Unmap();
  std::ifstream in(output_, std::ios::binary);
  return Ending{status, std::string((std::istreambuf_iterator<char>(in)), {})};
}

bool Machine::Ready() {
  if (pid_ <= 0) return false;
  if (!record_) {
    const int fd = open(setup_.statusFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    void* at = MAP_FAILED;
    // Reading a mapping beyond the end of its file raises SIGBUS, so a file still too short is
    // left for a later call.
    if (fstat(fd, &info) == 0 && info.st_size >= static_cast<off_t>(sizeof(status::Record)))
      at = mmap(nullptr, sizeof(status::Record), PROT_READ, MAP_SHARED, fd, 0);
    // The mapping outlives the descriptor.
    close(fd);
    if (at == MAP_FAILED) return false;
    auto* record = static_cast<status::Record*>(at);
    // The acquire load comes first, so the other fields are not read ahead of the magic. The pid
    // keeps out a record that belongs to another process.
    if (record->magic.load(std::memory_order_acquire) != status::kMagic || record->pid != pid_ ||
        record->version != status::kVersion) {
      munmap(at, sizeof(status::Record));
      return false;
    }
    record_ = record;
  }
  // Opened for writing without blocking, a fifo fails until someone has it open for reading, so
  // success shows that a reader is there.
  if (pipe_ < 0) pipe_ = open((setup_.folder / "input").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  return pipe_ >= 0;
}

bool Machine::Say(const std::string& lines) {
  if (!Ready()) return false;
  size_t done = 0;
  // A full pipe (a program that stopped reading) is waited on a little, never for ever.
  for (int tries = 0; done < lines.size() && tries < 200; ++tries) {
    // The pipe may take just a part, so `done` moves on and the next try sends the rest. The 200
    // tries with 5 ms sleeps come to about a second of waiting.
    const ssize_t n = write(pipe_, lines.data() + done, lines.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      // A reader that has gone shows here as EPIPE, provided this process ignores SIGPIPE.
      return false;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // False can also mean that the first part of the lines has gone in.
  return done == lines.size();
}

std::string Machine::LastBox() const {
  if (!record_) return {};
  for (int tries = 0; tries < 100; ++tries) {
    const uint32_t before = record_->textSequence.load(std::memory_order_acquire);
    // An odd sequence number means the text is being written. A copy counts when the number is the
    // same before and after it: 6 and 6 is taken, 6 and 8 is thrown away and tried again.
    if (before & 1) continue;
    std::string text(record_->lastBox, strnlen(record_->lastBox, status::kTextSize));
    // Keeps the copy's reads from moving past the second look at the sequence number.
    std::atomic_thread_fence(std::memory_order_acquire);
    if (record_->textSequence.load(std::memory_order_relaxed) == before) return text;
  }
  return {};
}

std::vector<std::string> Machine::NewLogLines() {
  std::vector<std::string> lines;
  std::ifstream in(Drive() / "ZQLog.Log", std::ios::binary);
  if (!in) return lines;
  in.seekg(static_cast<std::streamoff>(logOffset_));
  const std::string more((std::istreambuf_iterator<char>(in)), {});
  // The offset counts all bytes read, including an unfinished line, which waits in logPending_.
  // Reading "ab\r\ncd" moves it by 6, returns "ab" and keeps "cd" for the next call.
  logOffset_ += more.size();
  logPending_ += more;
  for (size_t end; (end = logPending_.find('\n')) != std::string::npos;) {
    std::string line = logPending_.substr(0, end);
    logPending_.erase(0, end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (const size_t date = line.rfind(":  Date: "); date != std::string::npos) line.resize(date);
    lines.push_back(line);
  }
  return lines;
}

bool Machine::Snap(Picture* picture, int limitMs, const std::function<void()>& meanwhile) {
  // Two names take turns, so the picture before this one stays on disk.
  const fs::path path = setup_.folder / ("shown" + std::to_string(++snaps_ % 2) + ".ppm");
  std::error_code ec;
  // The file's appearance is the sign that the picture has come, so an old one of that name must
  // be gone before asking.
  fs::remove(path, ec);
  if (!Say("snap " + path.string() + "\n")) return false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (!fs::exists(path, ec)) {
    // pid_ can turn 0 in this loop through `meanwhile`, for instance when it calls Ended. The time
    // `meanwhile` takes counts towards the limit.
    if (std::chrono::steady_clock::now() >= end || pid_ <= 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (meanwhile) meanwhile();
  }
  return picture->Read(path.string());
}

namespace {

// Calls `each` with the id and /proc folder of each thread of the process alive now.
template <typename Each>
void ForEachThread(pid_t pid, Each each) {
  if (pid <= 0) return;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (!dir) return;
  while (const dirent* entry = readdir(dir))
    if (entry->d_name[0] >= '0' && entry->d_name[0] <= '9') each(std::atoi(entry->d_name), tasks + "/" + entry->d_name);
  closedir(dir);
}

std::string ReadLine(const std::string& path) {
  // Read plainly: a thread that ends between the open and the read makes the read fail (ESRCH), which a stream
  // would throw out of the soak.
  std::string text;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[512];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  close(fd);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// A thread's state letter: the field after its name in parentheses.
char ThreadState(const std::string& task) {
  const std::string stat = ReadLine(task + "/stat");
  // A thread's name may itself hold a parenthesis, so the last one is sought: in "7 (a) b) S 1"
  // the letter two places after it is S.
  const size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
}

}  // namespace

void Machine::SchedTimes() const {
  // Each thread's times as they grew since it was last seen: a thread that ended takes nothing of the sums back.
  if (schedOf_ != pid_) {
    // A new run has a new pid and starts from zero; so do the sums once the program has been
    // collected and pid_ is 0.
    schedOf_ = pid_;
    threadTimes_.clear();
    waitingNs_ = runningNs_ = 0;
  }
  ForEachThread(pid_, [&](pid_t tid, const std::string& task) {
    unsigned long long run = 0, wait = 0;
    if (std::sscanf(ReadLine(task + "/schedstat").c_str(), "%llu %llu", &run, &wait) != 2) return;
    // The file gives run time first, but the pair holds the wait first. A thread not seen before
    // starts at zero, so all its time so far is added.
    std::pair<uint64_t, uint64_t>& last = threadTimes_[tid];
    if (wait > last.first) waitingNs_ += wait - last.first;
    if (run > last.second) runningNs_ += run - last.second;
    last = {wait, run};
  });
}

bool Machine::Runnable() const {
  bool runnable = false;
  ForEachThread(pid_, [&](pid_t, const std::string& task) { runnable = runnable || ThreadState(task) == 'R'; });
  return runnable;
}

std::string Machine::Threads() const {
  std::string out;
  ForEachThread(pid_, [&](pid_t tid, const std::string& task) {
    out += std::string(out.empty() ? "" : "; ") + std::to_string(tid) + " " + ReadLine(task + "/comm") + " " +
           ThreadState(task) + " " + ReadLine(task + "/wchan");
  });
  return out;
}

std::string Machine::ThreadTimes() const {
  std::string out;
  ForEachThread(pid_, [&](pid_t tid, const std::string& task) {
    unsigned long long run = 0, wait = 0;
    (void)std::sscanf(ReadLine(task + "/schedstat").c_str(), "%llu %llu", &run, &wait);
    // A thread that ended before the read shows as 0/0. The times are turned from nanoseconds to
    // milliseconds, run before wait.
    out += std::string(out.empty() ? "" : "; ") + std::to_string(tid) + " " + ThreadState(task) + " " +
           ReadLine(task + "/wchan") + " " + std::to_string(run / 1000000) + "/" + std::to_string(wait / 1000000);
  });
  return out;
}

bool Machine::Stacks(const std::filesystem::path& to) const {
  if (pid_ <= 0) return false;
  const std::string pid = std::to_string(pid_);
  // A debugger that cannot attach or hangs itself is ended by `timeout`: the report is not held up for long.
  std::vector<std::string> args = {"timeout", "-k", "10", "120", "gdb", "-nx", "-batch", "-p", pid,
                                   "-ex", "thread apply all bt"};
  const pid_t debugger = SpawnTo(args, nullptr, to, {});
  if (debugger <= 0) return false;
  int status = 0;
  // Blocks until the debugger is done: `timeout` ends it after 120 seconds and kills it 10 seconds
  // later if need be.
  if (waitpid(debugger, &status, 0) != debugger) return false;
  std::ifstream in(to);
  const std::string said((std::istreambuf_iterator<char>(in)), {});
  // The text decides, not the exit status: a failed attach or a missing debugger also leaves a
  // file, but one without a thread's heading.
  return said.find("Thread ") != std::string::npos;
}

uint64_t Machine::RunDelayNs() const {
  SchedTimes();
  return waitingNs_;
}

uint64_t Machine::CpuNs() const {
  SchedTimes();
  return runningNs_;
}

}  // namespace soak
