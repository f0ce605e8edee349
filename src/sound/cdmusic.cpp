// The CD music manager.
#include "sound/cdmusic.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/core/filetrouble.h"
#include "mmsystem.h"
#include "winapi_cdaudio.h"
#include "sound/soundobject.h"

namespace {
// An unset callback counts as no round running.
bool RoundRunning() { return SoundEnv().roundRunning && SoundEnv().roundRunning(); }
}  // namespace

TCDMusicManager& CDMusic() {
  static TCDMusicManager manager;
  return manager;
}

TCDMusicManager::TCDMusicManager() = default;
TCDMusicManager::~TCDMusicManager() { Close(); }

// MCI returns 0 for success. A caller that wants no reply gets the scratch buffer, so buffer and
// length match in either case.
bool TCDMusicManager::Send(const char* command, char* reply, unsigned replyLength) {
  char scratch[255];
  if (!reply) reply = scratch, replyLength = sizeof scratch;
  return mciSendStringA(command, reply, replyLength, nullptr) == 0;
}

void TCDMusicManager::Open() {
  // A music track that is damaged or cut short is named as any other file the game cannot use whole.
  winapi::SetCdTrackTroubleHook([](const std::string& path, const std::string& why, bool played) {
    NoteDamagedFile("The music track " + path, why, played ? "it is played only as far as it goes" : "it is not played");
  });
  deviceOpen = Send("open cdaudio") ? 1 : 0;
  // In this format a position reads track:minute:second:frame, so "1:0:0:0" is the start of track
  // one. Play and UpdateStatus both rely on it.
  if (deviceOpen) Send("set cdaudio time format tmsf");
}

void TCDMusicManager::Close() {
  if (deviceOpen) {
    Stop();
    Send("close cdaudio");
  }
  deviceOpen = 0;
}

// A nonzero look asks the environment again; zero returns the remembered answer.
int TCDMusicManager::CheckMusicDisc(int look) {
  if (look) gameDisc = SoundEnv().gameDiscHasProgram && SoundEnv().gameDiscHasProgram() ? 1 : 0;
  return gameDisc;
}

// Starts from position, which UpdateStatus refreshes while music plays, so a stopped disc resumes
// where it was. A refused command marks the device closed, and Refresh opens it again only when
// needsOpen is set.
void TCDMusicManager::Play() {
  if (playing || !deviceOpen || trackCount <= 0 || !mediaPresent) return;
  char command[64];
  std::snprintf(command, sizeof command, "play cdaudio from %s", position);
  if (Send(command))
    playing = 1;
  else
    deviceOpen = 0;
}

void TCDMusicManager::Stop() {
  if (!deviceOpen || trackCount <= 0 || !mediaPresent) return;
  if (!Send("stop cdaudio")) deviceOpen = 0;
  playing = 0;
}

// The first query that fails clears deviceOpen and leaves the remaining fields as they were.
void TCDMusicManager::UpdateStatus() {
  if (!deviceOpen) return;
  char reply[255];
  auto status = [&](const char* command) {
    if (Send(command, reply, sizeof reply)) return true;
    deviceOpen = 0;
    return false;
  };
  if (!status("status cdaudio media present")) return;
  mediaPresent = std::strcmp(reply, "true") == 0;
  if (!status("status cdaudio mode")) return;
  if (std::strcmp(reply, "playing") == 0) {
    playing = 1;
    discLocated = 0;
  } else {
    // The playing flag is still set but the drive no longer plays, and discLocated is set.
    // stoppedByAccess tells Refresh that the music did not run out, so the position is kept.
    if (playing && gameDisc && discLocated) {
      Stop();
      stoppedByAccess = 1;
    }
    playing = 0;
  }
  if (!status("status cdaudio number of tracks")) return;
  trackCount = std::atoi(reply);
  if (!status("status cdaudio current track")) return;
  currentTrack = std::atoi(reply);
  if (playing && !Send("status cdaudio position", position, sizeof position)) position[0] = 0;
}

int TCDMusicManager::Refresh() {
  if (needsOpen) {
    Open();
    CheckMusicDisc(1);
    needsOpen = 0;
  }
  if (!deviceOpen) return 1;
  // Taken before UpdateStatus overwrites the flag. Stop clears playing itself, so a stop made here
  // does not look like the end of the music on the next call.
  const bool wasPlaying = playing != 0;
  UpdateStatus();
  if (deviceOpen && mediaPresent) {
    const uint8_t settings = SoundSettingsByte();
    const bool music = (settings & 0x20) != 0;
    if (wasPlaying && !playing && !stoppedByAccess && (music || (gameDisc && RoundRunning())))
      std::strcpy(position, "1:0:0:0");  // the music ran out: from the first track again
    // With the game disc the music bit decides in a round and the menu-sound bit outside it;
    // another disc follows the music bit alone.
    const bool wanted = gameDisc ? (RoundRunning() ? music : (settings & 0x02) != 0) : music;
    if (playing && !wanted)
      Stop();
    else if (!playing && wanted)
      Play();
  }
  // The mark holds for one refresh.
  stoppedByAccess = 0;
  return 1;
}

void TCDMusicManager::ApplyMusicSetting() {
  // The menu-sound bit is the game disc's music in the menus; in a round the music bit decides (Refresh), whoever
  // starts the menu sounds there (the round's sound options).
  if (!gameDisc || RoundRunning()) return;
  const bool menuSound = (SoundSettingsByte() & 0x02) != 0;
  if (!playing && menuSound)
    Play();
  else if (playing && !menuSound)
    Stop();
}
