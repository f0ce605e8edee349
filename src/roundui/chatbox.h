// The chat box of a network round: the last four lines received, at the top right over the view, each aging out
// after 20 seconds; a printable key opens an edit line at the bottom, and Return or Escape sends what was typed to
// the other machines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/ui/eventhandler.h"
#include "frontend/textbutton.h"

// The chat box's edit line: the front end's edit box, up to 78 characters of any kind, drawn on a darkened strip
// over the view with a "_" where the next character goes; the scene leaves its strip alone while it shows.
class TGameChatEdit : public TTextEditBoxADV {
 public:
  TGameChatEdit(const MARect& box, MemHandle font);
  void Draw(int redrawNow) override;
  void Erase(int redrawNow) override;
  // The caret is the drawn "_": no blinking line of the base.
  int OnIdle() override { return 0; }
  // A press on the shown strip gives the line the focus (its release then places the caret); any other takes it.
  int OnMouseDown(int16_t x, int16_t y, uint8_t buttons) override;
  // Gives the strip back to the scene.
  void Unmask();
  uint32_t Shown() const { return shown; }

  MARect box{};
  uint32_t shown = 0;
};

class TGameChat : public MA_EventHandler {
 public:
  static constexpr size_t kLines = 4;
  static constexpr size_t kEditLimit = 78;
  static constexpr uint32_t kLineLife = 20000;

  TGameChat();
  ~TGameChat() override;

  void AddLine(const std::string& line);
  bool IsEditing() const { return editing; }
  // Editing stops (and the boxes go) while the round needs the screen; a resume opens the edit line again.
  void Suspend();
  void Resume();
  // Gives the history's and the edit line's areas back to the scene (when the hole's scene is released).
  void Unmask();

  int OnChar(uint16_t code) override;
  // While the person may chat a press goes to the edit line's focus handling; while typing, releases and key-ups
  // are the chat box's, so no control of the round acts on them.
  int OnMouseDown(int16_t x, int16_t y, uint8_t buttons) override;
  int OnMouseUp(int16_t x, int16_t y, uint8_t buttons) override;
  int OnKeyUp(uint16_t code) override;
  int OnIdle() override;
  void Draw(int redrawNow) override;
  void Erase(int redrawNow) override;

  // The rows the lines take when wrapped to the box (tests).
  int WrappedRows() const;

  // What the edit line holds.
  std::string EditText() const { return editLine ? editLine->Text() : std::string(); }
  bool EditShown() const { return editLine && editLine->Shown(); }

  uint32_t expiry = 0;
  std::vector<std::string> lines;
  bool editing = false, wasEditing = false;
  TGameChatEdit* editLine = nullptr;  // owned
  MARect history{}, editBox{};
  bool historyDrawn = false;

 private:
  void DropOldest(const char* why);
  void DrawHistory();
  void EraseHistory();
  void DrawEdit();
  void EraseEdit();
  void StartEditing();
  void StopEditing();
  void Send();
};

class TGame;
// The chat box (null outside network rounds of more than one golfer); made by the in-round manager.
TGameChat* ChatBox();
// Where the column of received lines begins on a screen this wide: right of the shot clock when there is one.
int32_t ChatHistoryLeft(int32_t screenWidth);
bool ChatBoxWanted(const TGame* game);
TGameChat* CreateChatBox();
