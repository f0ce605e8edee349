// The credits screen: the people who made the game scroll up over a background until a key or a button, which a
// line below the roll says.
#include <atomic>
#include <cstdio>
#include <cstring>

#include "framework/ui/displaymgr.h"
#include "framework/ui/fontmgr.h"
#include "app/gameapp.h"
#include "framework/ui/inputstate.h"
#include "framework/ui/mousepointer.h"
#include "framework/core/registry.h"
#include "framework/core/services.h"
#include "mmsystem.h"
#include "platformlib/gfx/pixels.h"

namespace {

constexpr uint16_t kHeading = 0xFFEA, kName = 0xFFFF;
constexpr MARect kCreditsArea{0, 55, 800, 565};
constexpr int32_t kColumns[3] = {210, 420, 630};
constexpr int32_t kBlankSpacing = 12;
// About 25 s from the first name coming up to the last one gone.
constexpr uint32_t kPixelsPerSecond = 50;
constexpr const char* kEndHint = "Press any key or click to end the credits";
constexpr uint32_t kHintColour = 0xFFB0B8C8;
constexpr uint32_t kHeadingColour = 0xFFF0D060, kNameColour = 0xFFFFFFFF;

// Headings, each followed by its names; a null text between groups is a blank line.
const char* const kGroups[][8] = {
    {"Lead Software Engineers", "A. Marlow", "T. Quenby", nullptr},
    {"Software Engineers", "R. Ashdown", "L. Pettigrew", "S. Okafor", "J. Varga", nullptr},
    {"Art Manager", "H. Lindqvist", nullptr},
    {"Interface Design", "P. Delacroix", "N. Brennan", nullptr},
    {"Lead Course Designer", "G. Fairweather", nullptr},
    {"Course Design", "E. Morrow", "K. Tanaka", "D. Holloway", nullptr},
    {"Animation", "M. Castellan", "B. Ruiz", nullptr},
    {"Sound", "C. Ambrose", nullptr},
    {"Testing", "F. Oduya", "V. Stein", "W. Carrick", nullptr},
    {"Production", "I. Abernethy", nullptr},
};

bool gBuilt = false;
std::atomic<int> gFramesShown{0};

// A press waiting in the queue: a click or a key that came and went between two frames ends the roll as well as one
// still held.
bool PressWaiting() {
  MSG m;
  for (UINT press : {WM_KEYDOWN, WM_SYSKEYDOWN, WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN})
    if (PeekMessageA(&m, nullptr, press, press, PM_NOREMOVE)) return true;
  return false;
}

}  // namespace

CreditsEntry CreditsTable[kCreditsCount];

void BuildCreditsTable() {
  int n = 0;
  for (CreditsEntry& entry : CreditsTable) entry = {nullptr, kName};
  for (const auto& group : kGroups) {
    for (int i = 0; i < 8 && group[i] && n < kCreditsCount; ++i) CreditsTable[n++] = {group[i], i ? kName : kHeading};
    if (n < kCreditsCount) CreditsTable[n++] = {nullptr, kName};
  }
  gBuilt = true;
}

int CreditsFramesShown() { return gFramesShown; }

int RunCreditsScreen() {
  if (!gBuilt) BuildCreditsTable();
  MouseHide();
  Svc().frontEnd->LoadDctBackground(&Folders().menus, "bgcredit.dct");
  const bool display = DisplayMgr().open != 0;
  const MARect& screen = Display().screen;
  if (display) BlitImage(DrawnImage(), screen, RoleImage(kRoleErase), screen);

  MemHandle font = 0;
  char fonts[MAX_PATH];
  if (!PathJoin(&Folders().fonts, nullptr, fonts, sizeof fonts) || FontLoad(&font, fonts, "vavodu14.ffn", 0) != 0)
    font = 0;
  const int32_t lineHeight = font ? (FontSelect(font, DrawnImage(), kAlignCentre, rgbpixel(kNameColour), 0, 0, 0), FontHeight() + 4)
                                  : 18;
  // The blank entries after the last name are the rest of the table, not lines of the roll: they take no room.
  int last = kCreditsCount - 1;
  while (last > 0 && !CreditsTable[last].text) --last;
  int32_t total = 0;
  for (int i = 0; i <= last; ++i) total += CreditsTable[i].text ? lineHeight : kBlankSpacing;
  const int32_t areaHeight = kCreditsArea.bottom - kCreditsArea.top;
  // Below the roll, once: how to end it.
  if (display && font) {
    FontSelect(font, DrawnImage(), kAlignCentre, rgbpixel(kHintColour), 0, 0, 0);
    FontDrawText(kColumns[1] - 20, kCreditsArea.bottom + 8, kEndHint);
    AddDirtyRect(MARect{0, kCreditsArea.bottom, screen.right, screen.bottom});
  }

  int frames = 0;
  gFramesShown = 0;
  uint32_t offset = 0;
  const uint32_t start = timeGetTime();
  for (;;) {
    if (display) {
      BlitImage(DrawnImage(), kCreditsArea, RoleImage(kRoleErase), kCreditsArea);
      int32_t y = kCreditsArea.bottom - static_cast<int32_t>(offset);
      for (int i = 0; i <= last; ++i) {
        const CreditsEntry& entry = CreditsTable[i];
        const int32_t step = entry.text ? lineHeight : kBlankSpacing;
        if (entry.text && font && y >= kCreditsArea.top && y + lineHeight <= kCreditsArea.bottom) {
          FontSelect(font, DrawnImage(), kAlignCentre, rgbpixel(entry.style == kHeading ? kHeadingColour : kNameColour), 0, 0,
                     entry.style == kHeading ? 1 : 0);
          FontDrawText(kColumns[1] - 20, y, entry.text);
        }
        y += step;
      }
      AddDirtyRect(kCreditsArea);
      UpdateScreen();
    }
    gFramesShown = ++frames;
    const bool pressed = PressWaiting();
    // Both polls run: they take the presses, which are the credits' own, off the queue.
    if ((PollMouseButtons() | PollKeyMessages()) || pressed) break;
    // The program is being ended from outside (SIGTERM, its window destroyed): the quit stays queued for the main
    // loop, which ends the program as soon as the screen has gone.
    MSG quit;
    if (Loop().quitNow || PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) break;
    if (static_cast<int32_t>(offset) >= total + areaHeight) break;
    Sleep(15);
    offset = (timeGetTime() - start) * kPixelsPerSecond / 1000;
  }
  if (font) FontFree(&font);
  MouseShow();
  char line[64];
  std::snprintf(line, sizeof line, "Credits shown: %d frames", frames);
  WriteLogLine(line);
  return frames;
}
