// A PostgreSQL server of a test's own, from the system's installation (scripts/deps.sh installs it): made with
// initdb in a temporary folder as an unprivileged account (the system's "postgres", or "teebox-pg" made for it;
// the tests may run as root, which PostgreSQL refuses to be), started with pg_ctl listening only on a Unix socket in
// that folder, and stopped and removed at the end. Every wait has its own deadline.
#pragma once

#include <fcntl.h>
#include <glob.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace pgtest {

class Server {
 public:
  Server() = default;
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;
  ~Server() {
    if (started_) Stop(false);
    if (watch_ >= 0) {
      ::close(watch_);
      ::waitpid(watcher_, nullptr, 0);
    }
    if (!folder_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(folder_, ignored);
    }
  }

  // The installation's programs; "" when PostgreSQL is not installed.
  static std::string Programs() {
    glob_t found{};
    std::string bin;
    if (::glob("/usr/lib/postgresql/*/bin/initdb", 0, nullptr, &found) == 0 && found.gl_pathc)
      bin = std::filesystem::path(found.gl_pathv[found.gl_pathc - 1]).parent_path().string();
    ::globfree(&found);
    return bin;
  }

  // Made and started; false with why.
  bool Start(std::string* why) {
    bin_ = Programs();
    if (bin_.empty()) return Fail(why, "PostgreSQL is not installed (scripts/deps.sh installs it)");
    char folder[] = "/tmp/teebox-pg-XXXXXX";  // short: the socket's path has a bound
    if (!::mkdtemp(folder)) return Fail(why, "cannot make a folder for PostgreSQL");
    folder_ = folder;
    if (::geteuid() == 0) {
      if (!::getpwnam("postgres") && !::getpwnam("teebox-pg") &&
          Run({"/usr/sbin/useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin", "teebox-pg"}, 60) != 0)
        return Fail(why, "cannot make an unprivileged account to run PostgreSQL");
      const passwd* who = ::getpwnam("postgres") ? ::getpwnam("postgres") : ::getpwnam("teebox-pg");
      account_ = who->pw_name;
      if (::chown(folder, who->pw_uid, who->pw_gid) != 0) return Fail(why, "cannot give the folder to " + account_);
    }
    ::chmod(folder, 0755);
    if (Run(As({bin_ + "/initdb", "-D", Data(), "-U", "teebox", "-A", "trust", "-E", "UTF8", "--locale=C", "--no-sync"}),
            120, folder_ + "/initdb.log") != 0)
      return Fail(why, "initdb failed: " + Tail(folder_ + "/initdb.log"));
    Watch();
    return Begin(why);
  }

  // Started again after Stop.
  bool Begin(std::string* why) {
    const std::string options = "-k " + folder_ + " -c listen_addresses= -c fsync=on -c max_connections=40 "
                                "-c shared_buffers=16MB";
    if (Run(As({bin_ + "/pg_ctl", "-D", Data(), "-l", folder_ + "/server.log", "-w", "-t", "60", "-o", options, "start"}),
            90) != 0)
      return Fail(why, "pg_ctl start failed: " + Tail(folder_ + "/server.log"));
    started_ = true;
    return true;
  }

  // Stopped: `crash` stops it at once, as a machine that lost its power would (what was committed is kept).
  bool Stop(bool crash) {
    started_ = false;
    return Run(As({bin_ + "/pg_ctl", "-D", Data(), "-m", crash ? "immediate" : "fast", "-w", "-t", "60", "stop"}), 90) == 0;
  }

  // Every process of the server stopped (`frozen`) as a hung machine is, or let go; false when it could not be.
  bool Freeze(bool frozen) const {
    std::ifstream in(Data() + "/postmaster.pid");
    pid_t pid = 0;
    if (!(in >> pid) || pid <= 1 || ::kill(pid, frozen ? SIGSTOP : SIGCONT) != 0) return false;
    // Its children, each a process group of its own: those serving clients first of all.
    std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    for (pid_t child = 0; children >> child;) ::kill(child, frozen ? SIGSTOP : SIGCONT);
    return true;
  }

  // A database of that name, new; its URL, or "" with why.
  std::string Database(const std::string& name, std::string* why) {
    PGconn* c = PQconnectdb(Url("postgres").c_str());
    std::string url;
    if (PQstatus(c) != CONNECTION_OK) {
      Fail(why, std::string("cannot reach the test's PostgreSQL: ") + PQerrorMessage(c));
    } else {
      PGresult* r = PQexec(c, ("CREATE DATABASE " + name).c_str());
      if (PQresultStatus(r) == PGRES_COMMAND_OK) url = Url(name);
      else Fail(why, "cannot make database " + name + ": " + PQresultErrorMessage(r));
      PQclear(r);
    }
    PQfinish(c);
    return url;
  }

  // A statement run in a database; its first value ("" when none), or why it failed.
  static std::string Query(const std::string& url, const std::string& sql) {
    PGconn* c = PQconnectdb(url.c_str());
    std::string out;
    if (PQstatus(c) != CONNECTION_OK) {
      out = std::string("cannot connect: ") + PQerrorMessage(c);
    } else {
      PGresult* r = PQexec(c, sql.c_str());
      if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) && PQnfields(r)) out = PQgetvalue(r, 0, 0);
      else if (PQresultStatus(r) != PGRES_TUPLES_OK && PQresultStatus(r) != PGRES_COMMAND_OK) out = PQresultErrorMessage(r);
      PQclear(r);
    }
    PQfinish(c);
    return out;
  }

  std::string Url(const std::string& database) const {
    return "postgresql://teebox@/" + database + "?host=" + folder_;
  }

 private:
  static bool Fail(std::string* why, const std::string& text) {
    if (why) *why = text;
    return false;
  }
  std::string Data() const { return folder_ + "/data"; }
  // A process that stops the server and removes its folder once this one has ended, however it ended (a test
  // killed at its time limit would leave the server running): it waits for the end of a pipe that only this
  // process holds.
  void Watch() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    std::string command;
    for (const std::string& word : As({bin_ + "/pg_ctl", "-D", Data(), "-m", "immediate", "-w", "-t", "60", "stop"}))
      command += "'" + word + "' ";
    command += ">/dev/null 2>&1; rm -rf '" + folder_ + "'";
    const pid_t watcher = ::fork();
    if (watcher == 0) {
      ::close(ends[1]);
      char byte;
      while (::read(ends[0], &byte, 1) != 0) {
      }
      ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(ends[0]);
    watch_ = watcher > 0 ? ends[1] : (::close(ends[1]), -1);
    watcher_ = watcher;
  }
  std::vector<std::string> As(std::vector<std::string> command) const {
    if (account_.empty()) return command;
    command.insert(command.begin(), {"/usr/sbin/runuser", "-u", account_, "--"});
    return command;
  }
  static std::string Tail(const std::string& file) {
    std::ifstream in(file);
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    return text.size() > 2000 ? text.substr(text.size() - 2000) : text;
  }
  // The command's exit status, or -1 when it could not start or did not end within `seconds` (then killed).
  static int Run(const std::vector<std::string>& command, int seconds, const std::string& output = "/dev/null") {
    std::vector<std::string> args = command;
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addchdir_np(&actions, "/");
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  std::string bin_, folder_, account_;
  bool started_ = false;
  int watch_ = -1;
  pid_t watcher_ = 0;
};

}  // namespace pgtest
