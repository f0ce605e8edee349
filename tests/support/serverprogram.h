// One of our server programs run as a child process under a descriptor limit, its standard error kept in a file.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace servertest {

// The program at `path` started with "--port 0" and at most `files` descriptors; its port once it has said it
// (0 when it did not start).
struct ServerProgram {
  pid_t pid = 0;
  uint16_t port = 0;
  std::filesystem::path said;
  ServerProgram(const char* path, int files, const std::filesystem::path& folder) : said(folder / "server.err") {
    int out[2];
    if (::pipe(out) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      const rlimit limit{static_cast<rlim_t>(files), static_cast<rlim_t>(files)};
      ::setrlimit(RLIMIT_NOFILE, &limit);
      ::dup2(out[1], 1);
      const int err = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(err, 2);
      for (int fd = 3; fd < 1024; ++fd) ::close(fd);
      ::execl(path, path, "--port", "0", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    // "port N" once it listens; a generous wait for a loaded machine's start.
    std::string text;
    pollfd p{out[0], POLLIN, 0};
    while (text.find('\n') == std::string::npos && ::poll(&p, 1, 60000) > 0) {
      char c[64];
      const ssize_t n = ::read(out[0], c, sizeof c);
      if (n <= 0) break;
      text.append(c, static_cast<size_t>(n));
    }
    ::close(out[0]);
    if (text.rfind("port ", 0) == 0) port = static_cast<uint16_t>(std::stoi(text.substr(5)));
  }
  ~ServerProgram() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  }
  ServerProgram(const ServerProgram&) = delete;
  ServerProgram& operator=(const ServerProgram&) = delete;
  std::string Said() const {
    std::ifstream in(said);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

}  // namespace servertest
