// The sound bits as the dialogs show and write them, and the round's sound options dialog.
#include "course/preferences.h"
#include "framework/core/services.h"
#include "framework/ui/mousepointer.h"
#include "frontend/settingsdlg.h"
#include "golf/game.h"

void LoadSoundRows(CDialogSelectTxtBtn* sounds, CDialogSelectTxtBtn* music, CDialogSelectTxtBtn* menuSound,
                   CDialogSelectTxtBtn* commentary) {
  const uint8_t bits = SoundSettings();
  sounds->SetIndex(bits & kSoundAll ? 0 : 1);
  music->SetIndex(bits & kSoundMusic ? 0 : 1);
  menuSound->SetIndex(bits & kSoundMenu ? 0 : 1);
  commentary->SetIndex(bits & kSoundCommentary ? 0 : 1);
}

// data is handed to step untouched, so a lambda without captures can delete the dialog through it.
void HidePointerWhile(void (*step)(void*), void* data) {
  MouseHide();
  step(data);
  MouseShow();
}

// ---- sound bits ---------------------------------------------------------------------------------------------------

void ApplySoundRows(int sounds, int music, int menuSound, int commentary, bool mainMenu) {
  // Taken by reference, so the settings change as the rows are worked through. An On branch sets
  // its bit before it calls the sound provider.
  uint8_t& bits = SoundSettings();
  SoundProvider& sound = *Svc().sound;
  // The main menu's Options leaves the game's own music disc to the menu-sound bit.
  const int disc = mainMenu ? sound.CheckMusicDisc(0) : 0;
  // On starts the menu sounds even when their own row says Off; the menu-sound block must come
  // after this one, to fade them again.
  if (sounds == 0) {
    bits |= kSoundAll;
    sound.ReloadSounds();
    sound.StartMenuSounds();
  } else {
    sound.FadeMenuSounds();
    sound.StopSound();
    bits &= static_cast<uint8_t>(~kSoundAll);
  }
  if (menuSound == 0) {
    bits |= kSoundMenu;
    sound.StartMenuSounds();
    if (mainMenu) sound.RefreshMusic();
  } else {
    sound.FadeMenuSounds();
    bits &= static_cast<uint8_t>(~kSoundMenu);
    if (mainMenu && disc) sound.StopMusic();
  }
  // In the round disc is 0, so Off stops the music. On the main menu with the game's disc in, Off
  // here only clears the bit, and the menu-sound row decides whether the music stops.
  if (music == 0) {
    bits |= kSoundMusic;
    sound.RefreshMusic();
  } else {
    // A player's own audio CD stops at once.
    if (!disc) sound.StopMusic();
    bits &= static_cast<uint8_t>(~kSoundMusic);
  }
  // Commentary is only a bit here: nothing is started or stopped for it.
  if (commentary == 0) bits |= kSoundCommentary;
  else bits &= static_cast<uint8_t>(~kSoundCommentary);
}

// ---- Sound options ----------------------------------------------------------------------------------------------

CSoundDialog* CurrentSoundDialog = nullptr;
float SoundDialogScale = 1.0f;

CSoundDialog::CSoundDialog() : SettingsPanel("Sound options") {
  // Positions are given for a dialog 522 wide and then scaled: at 730 the scale is about 1.398,
  // which puts Ok at 657, 405 from the dialog's corner.
  SoundDialogScale = static_cast<float>(width / 522.0);
  const double scale = SoundDialogScale;
  AddSettingsButton(this, "Ok", x + static_cast<int32_t>(470 * scale), y + static_cast<int32_t>(290 * scale), 1, 1,
                    SoundDialogOkClicked);
  AddSettingsButton(this, "Cancel", x + static_cast<int32_t>(400 * scale), y + static_cast<int32_t>(290 * scale), 0, 2,
                    SoundDialogCancelClicked);
  const bool disc = Svc().sound->CheckMusicDisc(1) != 0;
  const int32_t rowX = x + width / 2 + 20;
  const auto rowY = [&](int v) { return y + static_cast<int32_t>(v * scale); };
  // The first string is the label and does not count in the index, so GetIndex gives 0 for On and
  // 1 for Off.
  rows[kSounds] = AddSettingsRow(this, rowX, rowY(70), {"Sounds:", "On", "Off"}, kSounds, nullptr, nullptr);
  rows[kMusic] = AddSettingsRow(this, rowX, rowY(95), MusicChoices(disc), kMusic, nullptr, nullptr);
  rows[kMenuSound] = AddSettingsRow(this, rowX, rowY(120), {"Menu sound:", "On", "Off"}, kMenuSound, nullptr, nullptr);
  rows[kCommentary] = AddSettingsRow(this, rowX, rowY(145), {"Commentary:", "On", "Off"}, kCommentary, nullptr, nullptr);
  LoadSoundRows(rows[kSounds], rows[kMusic], rows[kMenuSound], rows[kCommentary]);
  // Hidden only after it was loaded, so Ok writes the commentary bit back as it was.
  if (TGame* g = CurrentGame(); g && g->mode == kModeDrivingRange) ShowControl(rows[kCommentary], false);
}

// Both buttons end the loop with 0; only Ok writes.
void SoundDialogOkClicked(TGenericControlADV* control) {
  auto* d = control ? control->Owner<CSoundDialog>() : nullptr;
  if (!d) return;
  using D = CSoundDialog;
  ApplySoundRows(d->rows[D::kSounds]->GetIndex(), d->rows[D::kMusic]->GetIndex(), d->rows[D::kMenuSound]->GetIndex(),
                 d->rows[D::kCommentary]->GetIndex(), false);
  d->EndModal(0);
}

void SoundDialogCancelClicked(TGenericControlADV* control) {
  if (auto* d = control ? control->Owner<CSoundDialog>() : nullptr) d->EndModal(0);
}

int ShowSoundDialog() {
  // Does the work of RunSettingsDialog by hand, because CurrentSoundDialog has to point to the
  // dialog while the loop runs. It is set only once the constructor has finished.
  CurrentSoundDialog = new CSoundDialog();
  const int result = CurrentSoundDialog->RunModalLoop();
  HidePointerWhile([](void* d) { delete static_cast<CSoundDialog*>(d); }, CurrentSoundDialog);
  CurrentSoundDialog = nullptr;
  return result;
}

