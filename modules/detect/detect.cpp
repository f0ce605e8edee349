// The card-detection module. This platform's 3D device is the software Direct3D device of its DirectDraw stand-in,
// listed in "Cards.txt" as card kind 1 (back-end kind 4, Direct3D). A machine may be given other cards instead:
// WINAPI_3D_CARDS lists the kinds present (for example "3" for the card the software render module serves, back-end
// kind 7, whose textures are palettised, or "5" for a 3dfx board, back-end kind 1, that the platform's Glide library
// stands for). Every kind not listed is absent.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {
constexpr int32_t kSoftwareDirect3DDevice = 1;

bool Listed(const char* list, int32_t kind) {
  for (const char* p = list; *p;) {
    char* end = nullptr;
    const long v = std::strtol(p, &end, 10);
    if (end == p) {
      ++p;
      continue;
    }
    if (v == kind) return true;
    p = end;
  }
  return false;
}
}  // namespace

EXPORT int32_t Scan3DCard(int32_t cardKind) {
  const char* cards = std::getenv("WINAPI_3D_CARDS");
  if (cards && *cards) return Listed(cards, cardKind) ? 1 : 0;
  return cardKind == kSoftwareDirect3DDevice ? 1 : 0;
}
