// What keeps tests that run side by side (and runs before them) apart: a folder of the test's own, and real ports
// for the machines' fixed game ports that no other test holds.
//
// Process ids come round again within a test run (pid_max may be 32768, and every thread takes one), so neither a
// folder named by the id nor ports derived from it are a test's own: a folder left by an earlier process of the same
// id (kept to be looked into, or of a test that was killed) still holds that run's gate files, and two test programs
// of different schemes may derive the same port. Ports are leased instead: a lock file a port, held while the
// process lives (the system lets go of it when the process ends, however it ends), below the system's ephemeral
// range so that no socket bound to port 0 takes one.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

// A new empty folder under the system's temporary folder, named `prefix` and a part that no folder there has.
inline std::filesystem::path MakeRunFolder(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "_XXXXXX")).string();
  const char* made = mkdtemp(pattern.data());
  return made ? std::filesystem::path(made) : std::filesystem::path();
}

// `count` consecutive real ports held by this process until it ends; base() is 0 when none were free.
class PortLease {
 public:
  static constexpr int kFirst = 20000, kEnd = 32000;  // below the ephemeral ports (32768 up)
  explicit PortLease(int count) {
    const int slots = (kEnd - kFirst) / count;
    // Started at a place of the process's own, so that programs starting together seldom try the same locks.
    const int start = static_cast<int>(getpid()) % slots;
    for (int i = 0; i < slots && base_ == 0; ++i) {
      const int port = kFirst + ((start + i) % slots) * count;
      const std::string path = LockPath(port);
      const int fd = open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
      if (fd < 0) continue;
      if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        fd_ = fd;
        base_ = static_cast<uint16_t>(port);
      } else {
        close(fd);
      }
    }
  }
  ~PortLease() {
    if (fd_ >= 0) close(fd_);
  }
  PortLease(const PortLease&) = delete;
  PortLease& operator=(const PortLease&) = delete;
  uint16_t base() const { return base_; }
  // Ports are the machine's: their locks lie where every test run on it looks, whatever its TMPDIR.
  static std::string LockPath(int port) { return "/tmp/teebox-port-" + std::to_string(port) + ".lock"; }

 private:
  int fd_ = -1;
  uint16_t base_ = 0;
};

// The port map of the game's LAN port (53139) and IPX socket (0x4f01 = 20225) onto two leased ports, as
// WINAPI_PORT_MAP takes it.
inline std::string LanPortMap(const PortLease& lease) {
  return "53139=" + std::to_string(lease.base()) + ",20225=" + std::to_string(lease.base() + 1);
}
