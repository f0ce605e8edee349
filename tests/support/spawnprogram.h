// Another of our programs started as a child process, a machine of its own: the stand-in's settings (WINAPI_*) are
// the caller's alone, not the test's own, and its output goes to files that the test reads.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

struct SpawnedOutput {
  std::string out;          // standard output
  std::string err;          // standard error; the same file as `out` when empty
  std::string folder;       // the working folder; the test's own when empty
};

// The child's id, or 0 when it could not be started. `env` is added to the test's environment without its
// WINAPI_ settings; a child that is killed at the end of a test reports no leaks (its other sanitizer options are
// the test's).
inline pid_t SpawnProgram(const std::string& program, const std::vector<std::string>& args,
                          std::vector<std::string> env, const SpawnedOutput& output) {
  const char* asan = std::getenv("ASAN_OPTIONS");
  env.emplace_back(std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : "") + "detect_leaks=0");
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "WINAPI_", 7) != 0 && std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0) env.emplace_back(*e);
  std::vector<std::string> all = {program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv, envp;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (output.err.empty())
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  else
    posix_spawn_file_actions_addopen(&actions, 2, output.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!output.folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, output.folder.c_str());
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : 0;
}

// Ends a child that is still running (its id is 0 once it has ended) and collects it.
inline void KillSpawned(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  pid = 0;
}

// Every thread's stack of a running child, for the message of a test that finds it stuck (empty without a debugger).
// A debugger that cannot attach or hangs is ended within two minutes.
inline std::string ThreadStacks(pid_t pid) {
  if (pid <= 0) return {};
  const char* tmp = std::getenv("TMPDIR");
  const std::string file = std::string(tmp && *tmp ? tmp : "/tmp") + "/stacks." + std::to_string(pid) + ".txt";
  const pid_t debugger = SpawnProgram("/usr/bin/timeout",
                                      {"-k", "10", "120", "gdb", "-nx", "-batch", "-p", std::to_string(pid), "-ex",
                                       "thread apply all bt"},
                                      {}, {file, "", ""});
  if (debugger <= 0) return {};
  waitpid(debugger, nullptr, 0);
  std::ifstream in(file);
  std::string said((std::istreambuf_iterator<char>(in)), {});
  unlink(file.c_str());
  return said;
}
