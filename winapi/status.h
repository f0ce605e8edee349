// The status record: with `WINAPI_STATUS=<file>` the stand-in keeps a small record of what the program is doing in
// that file, mapped shared, so that a driver outside the process (a soak run, a test that starts the program as a
// process of its own) can see, without asking the program, whether it is still drawing and taking input, what the
// person holds down, and which boxes are up. The counters only grow; each is updated in place as it changes, so a
// program that stops stops its counters. Readers map the file read-only and check `magic`, `version` and `size`.
#pragma once

#include <atomic>
#include <cstdint>

namespace winapi::status {

constexpr uint32_t kMagic = 0x54535357;  // "WSST"
constexpr uint32_t kVersion = 1;
constexpr int kTextSize = 256;

struct Record {
  std::atomic<uint32_t> magic;  // written last, once the rest of the head is
  uint32_t version;
  uint32_t size;  // bytes of the record
  int32_t pid;
  std::atomic<uint64_t> frames;          // pictures shown (each change of the shown picture)
  std::atomic<uint64_t> mainLooks;       // times the thread of main looked at its message queue
  std::atomic<uint64_t> mainTaken;       // messages the thread of main took from its queue
  std::atomic<uint64_t> inputPolls;      // polls of the key and pointer state (GetAsyncKeyState and the like)
  std::atomic<uint64_t> inputMade;       // key and pointer messages made from the person's input
  std::atomic<uint64_t> scriptDelivered; // input-script events played
  std::atomic<uint64_t> scriptSlow;      // of those, ones whose window's thread took longer than 2 s to take them
  std::atomic<uint64_t> priorityRaises;  // the thread of main set to time-critical priority from below it
  std::atomic<int32_t> mainCritical;     // 1 while the thread of main runs at time-critical priority
  std::atomic<int32_t> active;           // the application has the person's focus
  std::atomic<int32_t> windowShown;      // the host shows a window
  std::atomic<int32_t> screenWidth, screenHeight, screenBits;  // the display as the program set it
  std::atomic<uint64_t> messageBoxes;    // boxes shown
  std::atomic<int32_t> messageBoxesOpen; // boxes up now
  std::atomic<uint64_t> dialogs;         // stand-in dialogs shown
  std::atomic<int32_t> dialogsOpen;
  std::atomic<uint32_t> keysDown[8];     // a bit for each virtual key held now (buttons are keys 1, 2 and 4)
  // The last box's caption and text, "caption\ttext", cut to fit. Written under a sequence count: odd while it
  // changes; a reader takes the text when the count is even and the same before and after.
  std::atomic<uint32_t> textSequence;
  char lastBox[kTextSize];
};

}  // namespace winapi::status
