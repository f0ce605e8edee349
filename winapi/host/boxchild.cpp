// The children that show the window system's message boxes (boxchild.h).
#include "winapi/host/boxchild.h"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <new>

namespace winapi::host {

namespace {

// Shared with the children, which are forks: a child notes its process there, and finds there that the program is
// ending. Boxes of several threads may be up at once, each in a place of its own.
constexpr int kPlaces = 8;
struct Shared {
  std::atomic<bool> ending{false};
  std::atomic<bool> taken[kPlaces] = {};  // by a thread showing a box (the program's side)
  std::atomic<pid_t> child[kPlaces] = {};
};
static_assert(std::atomic<pid_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "shared between processes");

std::atomic<Shared*> gShared{nullptr};
pid_t gProgram = 0;
std::atomic<bool> gEnding{false};
// On a thread showing a box: its place, and how deep its scopes are.
thread_local int tPlace = -1;
thread_local int tDepth = 0;

// In every child forked, on the thread that forked it.
void InChild() {
  Shared* shared = gShared.load();
  if (tDepth == 0 || !shared) return;
  // Ends with the thread that waits for it, which ends only with the program.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The program's handler would tell the program (through their shared pipe) instead of ending the box.
  signal(SIGTERM, SIG_DFL);
  if (getppid() != gProgram) _exit(1);  // the program died before the line above
  if (tPlace >= 0) shared->child[tPlace].store(getpid());
  if (shared->ending.load()) _exit(1);  // asked to end before the place above was seen
}

Shared* Page() {
  static Shared* const page = [] {
    void* memory = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return static_cast<Shared*>(nullptr);
    Shared* shared = new (memory) Shared;
    gShared = shared;
    pthread_atfork(nullptr, nullptr, InChild);
    return shared;
  }();
  return page;
}

}  // namespace

BoxChildScope::BoxChildScope() {
  Shared* shared = Page();
  if (!shared || tDepth++ > 0) return;
  gProgram = getpid();
  for (int i = 0; i < kPlaces && tPlace < 0; ++i) {
    bool free = false;
    if (shared->taken[i].compare_exchange_strong(free, true)) tPlace = i;
  }
  if (gEnding.load()) shared->ending.store(true);
}

BoxChildScope::~BoxChildScope() {
  Shared* shared = gShared.load();
  if (!shared || --tDepth > 0) return;
  if (tPlace >= 0) {
    shared->child[tPlace].store(0);
    shared->taken[tPlace].store(false);
  }
  tPlace = -1;
}

void EndBoxChildren() {
  gEnding = true;
  Shared* shared = gShared.load();
  if (!shared) return;
  shared->ending.store(true);
  for (auto& child : shared->child)
    if (const pid_t pid = child.load(); pid > 0) kill(pid, SIGKILL);
}

bool BoxesEnded() { return gEnding.load(); }

}  // namespace winapi::host
