// The stand-in's word on the emulated CD's audio tracks that are there but cannot be played whole, for a program that
// names damaged files itself.
#pragma once

#include <functional>
#include <string>

namespace winapi {
// A track file that is there but cannot be played, or is cut short (what is there is played), is told to this hook
// once for each form of it met: its path ("D:\TRACK02.WAV"), why, and whether what is there plays. Without a hook
// it is said on standard error. The hook is called with no lock of the device held.
using CdTrackTroubleHook = std::function<void(const std::string& path, const std::string& why, bool played)>;
void SetCdTrackTroubleHook(CdTrackTroubleHook hook);  // an empty hook restores the default
}  // namespace winapi
