// The multimedia command strings of the stand-in platform: the "cdaudio" device (and "waveaudio", winapi_wave.h). Its audio tracks are the files
// TRACKnn.WAV (16-bit or 8-bit PCM) in the root of the emulated CD-ROM drive; a track number without a file is a
// data track, which play passes over. Tracks play through the host's audio mix; positions are in tmsf
// ("track:minutes:seconds:frames", 75 frames a second).
#pragma once

#include <functional>
#include <string>

#include "windows.h"

using MCIERROR = DWORD;
#define MCIERR_INVALID_DEVICE_NAME 263
#define MCIERR_UNRECOGNIZED_COMMAND 261
#define MCIERR_DEVICE_NOT_READY 276
#define MCIERR_OUTOFRANGE 282
#define MCIERR_DEVICE_NOT_OPEN 275
#define MCIERR_DEVICE_OPEN 265

// 0, or an error; the answer (at most `returnLength` - 1 characters and a zero) goes to `returnString`.
MCIERROR mciSendStringA(LPCSTR command, LPSTR returnString, UINT returnLength, HWND callback);

namespace winapi {
// A track file that is there but cannot be played, or is cut short (what is there is played), is told to this hook
// once for each form of it met: its path ("D:\TRACK02.WAV"), why, and whether what is there plays. Without a hook
// it is said on standard error. The hook is called with no lock of the device held.
using CdTrackTroubleHook = std::function<void(const std::string& path, const std::string& why, bool played)>;
void SetCdTrackTroubleHook(CdTrackTroubleHook hook);  // an empty hook restores the default
}  // namespace winapi
