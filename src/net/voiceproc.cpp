/*
 * Records voice messages on one thread and plays received ones on another, handing the sound
 * hardware back and forth with the sound provider. VoiceInit probes the devices, creates the queue
 * and starts PlayLoop; StartRecording starts Record, which captures, shapes and sends. The caller
 * steers both through atomics: state_ ends a recording, stopRequest_ ends a playback, suspended_
 * stops both, while busy_ and playing_ tell what runs. The event end_ wakes both threads for
 * shut-down, and VoiceShutdown joins them before it frees the queue and the event.
 */
#include "net/voiceproc.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>

#include "framework/core/registry.h"
#include "framework/core/services.h"
#include "mmsystem.h"
#include "net/commlayer.h"
#include "platformlib/core/byteorder.h"
#include "winapi_files.h"

namespace net {

VoiceProcessor* Voice = nullptr;

namespace {

// `format` must take exactly one int. Text beyond 95 characters is cut off.
void Debug(const char* format, int value) {
  char text[96];
  std::snprintf(text, sizeof text, format, value);
  OutputDebugStringA(text);
}

// Mono, so a block is one sample: kind 0 gives 1 byte and 11025 bytes a second, the others 2 bytes
// and 16000. The longest recordings, 77175 and 112000 bytes, both come to 7 seconds.
WAVEFORMATEX Format(int kind) {
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = 1;
  f.nSamplesPerSec = kind == 0 ? 11025 : 8000;
  f.wBitsPerSample = kind == 0 ? 8 : 16;
  f.nBlockAlign = static_cast<WORD>(f.wBitsPerSample / 8);
  f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
  return f;
}

// Whether the waveaudio device of the multimedia strings can play.
bool WaveAudioCanPlay() {
  if (mciSendStringA("open new type waveaudio alias voice buffer 6", nullptr, 0, nullptr) != 0) return false;
  // The buffers start empty, so a query that writes no answer counts as "cannot play".
  char play[32] = {}, record[32] = {};
  mciSendStringA("capability voice can play", play, sizeof play, nullptr);
  mciSendStringA("capability voice can record", record, sizeof record, nullptr);
  mciSendStringA("close voice wait", nullptr, 0, nullptr);
  return strcasecmp(play, "1") == 0 || strcasecmp(play, "true") == 0;
}

}  // namespace

std::string VoiceFolder() {
  char path[MAX_PATH] = {};
  RegistryMgr network("Network", false);
  // An empty registry value is treated like a missing one. The last byte is kept out of the read,
  // so the text stays terminated.
  if (!network.ReadString("voicePath", path, sizeof path - 1) || !path[0]) {
    GetModuleFileNameA(nullptr, path, sizeof path);
    // Cuts after the last backslash: "C:\Game\game.exe" becomes "C:\Game\".
    if (char* slash = std::strrchr(path, '\\')) slash[1] = 0;
  }
  std::string folder(path);
  if (folder.empty() || folder.back() != '\\') folder += '\\';
  return folder;
}

VoiceProcessor::VoiceProcessor(int kind) { ResetVoiceState(kind); }

// Joins no thread and closes no handle; it only forgets them, so VoiceShutdown must have run first
// if voice was started.
void VoiceProcessor::ResetVoiceState(int kind) {
  recordBuffer_.clear();
  queue_.reset();
  end_ = nullptr;
  kind_ = kind;
  maxRecording_ = VoiceMaxRecording(kind);
}

VoiceProcessor::~VoiceProcessor() { VoiceShutdown(); }

int VoiceProcessor::VoiceInit() {
  SoundProvider& sound = *Svc().sound;
  // The sound layer lets go of the device for the probes below, and each path out after this gives
  // it back.
  sound.ReleaseHardware();
  Sleep(200);
  // Manual reset: once set, the event stays set, so one SetEvent reaches both threads however late
  // they look.
  end_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  const WAVEFORMATEX f = Format(0);
  HWAVEOUT out = nullptr;
  const MMRESULT opened = waveOutOpen(&out, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL);
  Sleep(200);
  if (opened != MMSYSERR_NOERROR) {
    OutputDebugStringA("waveOutOpen Failed in VoiceProcessor Init");
    sound.ObtainHardware();
    return 0;
  }
  waveOutClose(out);
  const bool canPlay = WaveAudioCanPlay();
  Sleep(100);
  sound.ObtainHardware();
  if (!canPlay) return 0;
  const std::string windowsFolder = VoiceFolder();
  char host[4096];
  DWORD error = 0;
  // The queue works with host paths. On failure queue_ stays null, and StartRecording and
  // StoreReceived then refuse their work.
  if (!winapi::internal::MapPathToHost(windowsFolder.c_str(), host, sizeof host, &error)) return 0;
  folder_ = host;
  // The queue must exist before the thread starts, because PlayLoop uses queue_ without a null
  // check.
  queue_ = std::make_unique<VoiceQueue>(kind_, folder_);
  player_ = std::thread([this] { PlayLoop(); });
  return 1;
}

// Each step tests whether there is something to end, so a second call, such as the destructor's
// after an explicit one, does nothing.
void VoiceProcessor::VoiceShutdown() {
  if (busy_) CancelRecording();
  else if (playing_) VoiceStopPlayback(false);
  if (end_) SetEvent(end_);
  // Nothing the threads use goes before both have ended.
  if (player_.joinable()) player_.join();
  if (recorder_.joinable()) recorder_.join();
  // Closed only after the joins, since both threads wait on this handle.
  if (end_) CloseHandle(end_);
  end_ = nullptr;
  if (queue_) queue_->RemoveFiles();
  queue_.reset();
}

bool VoiceProcessor::StartRecording(const uint32_t* ids, int count, Progress progress) {
  if (suspended_ || busy_ || !queue_) return false;
  if (count <= 0 || count > 8 || !ids) {
    Debug("Error in voice send list size: %d", count);
    return false;
  }
  if (recorder_.joinable()) recorder_.join();  // the last recorder has ended (not busy)
  // Set here and not in the new thread, so that PlayLoop and a second StartRecording see the
  // recording at once.
  busy_ = true;
  // Set before the thread runs, so that a finish or cancel coming at once is not lost.
  state_ = 0;
  std::vector<uint32_t> list;
  try {
    list.assign(ids, ids + count);
  } catch (const std::bad_alloc&) {
    OutputDebugStringA("Send list creation failed");
    // No recorder will run to clear the flag, so it is cleared here.
    busy_ = false;
    return false;
  }
  recorder_ = std::thread([this, list = std::move(list), progress] { Record(list, progress); });
  return true;
}

// Does not wait: the recorder notices the request in its polling loop, then shapes and sends on
// its own thread.
void VoiceProcessor::FinishRecording() {
  if (busy_) state_ = 2;
}

// The wait ends when the recorder resets state_ or leaves early and clears busy_. In the first
// case busy_ can stay set a little longer while the hardware goes back, and StartRecording returns
// false until then.
void VoiceProcessor::CancelRecording() {
  if (!busy_) return;
  state_ = 1;
  while (busy_ && state_ == 1) Sleep(10);
  // The recorder's early exits do not reset state_, so it is done here too.
  state_ = 0;
}

// PlayLoop answers by clearing stopRequest_. With `keep` it pauses 500 ms before that, so the call
// blocks at least as long when a message is playing.
void VoiceProcessor::VoiceStopPlayback(bool keep) {
  stopRequest_ = keep ? 2 : 1;
  while (playing_ && stopRequest_ != 0) Sleep(10);
  stopRequest_ = 0;
}

void VoiceProcessor::StoreReceived(uint32_t number, const uint8_t* message, uint32_t length) {
  if (!queue_ || !queue_->Store(number, message, length)) OutputDebugStringA("Voice message not kept\n");
}

// PlayLoop stops the current message but keeps it queued. A recording also ends and sends nothing,
// but this call does not wait for it.
void VoiceProcessor::VoiceSetSuspended(bool suspended) {
  suspended_ = suspended;
  while (playing_) Sleep(10);
}

void VoiceProcessor::Send(const std::vector<uint32_t>& ids, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> message(4 + payload.size());
  // The code goes first in little-endian order, 19 07 00 00, so a payload of 100 bytes makes a
  // message of 104.
  WriteLE32(message.data(), kVoiceMessageCode);
  if (!payload.empty()) std::memcpy(message.data() + 4, payload.data(), payload.size());
  int sent = 0;
  // RoundComm is read again for each player, so a connection that has gone is skipped. `sent`
  // counts the calls made, not deliveries.
  for (uint32_t id : ids)
    if (CCommBase* comm = RoundComm) {
      comm->SendGameData(id, message.data(), static_cast<uint32_t>(message.size()));
      ++sent;
    }
  char line[96];
  std::snprintf(line, sizeof line, "Voice message sent: %u bytes to %d players", static_cast<unsigned>(payload.size()),
                sent);
  WriteLogLine(line);
}

void VoiceProcessor::Record(std::vector<uint32_t> ids, Progress progress) {
  SoundProvider& sound = *Svc().sound;
  // A playing message gives way but stays queued, to be heard from its start after the recording.
  if (playing_) {
    VoiceStopPlayback(true);
    Sleep(100);
  }
  const bool released = sound.ReleaseHardware();
  if (released) Sleep(100);
  // The sound hardware goes back on every way out.
  const auto end = [&] {
    if (released) {
      Sleep(200);
      sound.ObtainHardware();
    }
    // Cleared last, so neither PlayLoop nor a new recording starts before the hardware is back.
    busy_ = false;
  };
  const WAVEFORMATEX f = Format(kind_);
  HWAVEIN in = nullptr;
  MMRESULT r = waveInOpen(&in, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL);
  if (r != MMSYSERR_NOERROR) {
    Sleep(100);
    const MMRESULT closed = waveInClose(in);
    // After a failed open an invalid handle is the expected answer, so only other results are
    // logged.
    if (closed != MMSYSERR_INVALHANDLE) Debug("waveInClose error on retry: %d\n", static_cast<int>(closed));
    Sleep(300);
    r = waveInOpen(&in, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL);
    if (r != MMSYSERR_NOERROR) {
      Debug("waveInOpen error after retry: %d\n", static_cast<int>(r));
      return end();
    }
  }
  try {
    // The samples start at offset 4, both for the device here and for the shaping below; the two
    // offsets must agree.
    recordBuffer_.assign(maxRecording_ + 4, 0);
  } catch (const std::bad_alloc&) {
    WriteLogLine("Could not allocate voice record buffer - out of memory");
    waveInClose(in);
    return end();
  }
  WAVEHDR header{};
  header.lpData = reinterpret_cast<LPSTR>(recordBuffer_.data() + 4);
  header.dwBufferLength = maxRecording_;
  // The reset makes the device give back its buffer; until then the header cannot be unprepared
  // nor the device closed. The lambda overwrites `r`, so an earlier error must be logged before
  // calling it.
  const auto closeInput = [&] {
    if ((r = waveInReset(in)) != MMSYSERR_NOERROR) Debug("waveInRestart error: %d\n", static_cast<int>(r));
    if ((r = waveInStop(in)) != MMSYSERR_NOERROR) Debug("waveInStop error: %d\n", static_cast<int>(r));
    waveInUnprepareHeader(in, &header, sizeof header);
    if ((r = waveInClose(in)) != MMSYSERR_NOERROR) Debug("waveInClose error: %d\n", static_cast<int>(r));
  };
  const char* failed = nullptr;
  if ((r = waveInPrepareHeader(in, &header, sizeof header)) != MMSYSERR_NOERROR) failed = "waveInPrepareHeader error: %d\n";
  else if ((r = waveInAddBuffer(in, &header, sizeof header)) != MMSYSERR_NOERROR) failed = "waveInAddBuffer error: %d\n";
  else if ((r = waveInStart(in)) != MMSYSERR_NOERROR) failed = "waveInStart error: %d\n";
  if (failed) {
    Debug(failed, static_cast<int>(r));
    closeInput();
    return end();
  }
  // The callback may be null and runs on the recorder thread: 0 at the start and about each
  // second, 1 when recording ends. Failures above and a shut-down never report 1.
  if (progress) progress(0), progress(0);
  // From here the microphone is heard: a release before this line sends nothing.
  WriteLogLine("Voice recording started");
  DWORD tick = timeGetTime();
  while (header.dwBytesRecorded < header.dwBufferLength && state_ == 0 && !suspended_) {
    // The wait is also the 10 ms pause between polls. A shut-down leaves from here without
    // sending.
    if (WaitForSingleObject(end_, 10) == WAIT_OBJECT_0) {
      closeInput();
      return end();
    }
    // Unsigned subtraction gives the right distance even when the tick counter wraps to zero.
    if (timeGetTime() - tick >= 1000) {
      tick = timeGetTime();
      if (progress) progress(0);
    }
  }
  if (progress) progress(1);
  const uint32_t recorded = header.dwBytesRecorded;
  closeInput();
  // A full buffer (7 s) or a finish is sent; a cancel or a suspension sends nothing.
  if (!suspended_ && (state_ == 0 || state_ == 2) && recorded > 0) {
    try {
      Send(ids, ShapeVoiceRecording(kind_, recordBuffer_.data() + 4, recorded));
    } catch (const std::bad_alloc&) {
      WriteLogLine("Out of memory in voice compression");
    }
  }
  // Releases a waiting CancelRecording before the slower return of the hardware.
  state_ = 0;
  end();
}

void VoiceProcessor::PlayLoop() {
  SoundProvider& sound = *Svc().sound;
  for (;;) {
    // Also the polling interval: an idle player looks at the queue about every half second.
    if (WaitForSingleObject(end_, 500) == WAIT_OBJECT_0) return;
    if (playing_ || busy_ || suspended_ || queue_->Size() == 0) continue;
    playing_ = true;
    std::vector<uint8_t> payload;
    if (!queue_->Front(&payload)) {
      // It stays queued and is tried again.
      stopRequest_ = 0;
      playing_ = false;
      continue;
    }
    std::vector<uint8_t> image;
    try {
      image = VoicePlayImage(kind_, payload.data(), static_cast<uint32_t>(payload.size()));
    } catch (const std::bad_alloc&) {
      // Without room to play, the thread ends; the messages stay queued for the shut-down.
      if (kind_ == 0) OutputDebugStringA("Error in voice file seek");
      else WriteLogLine("Out of memory in voice decompression");
      // Without this, VoiceStopPlayback and VoiceSetSuspended could wait forever on a thread that
      // has ended.
      playing_ = false;
      return;
    }
    // A result of 0 means no sound could be started. The message is then normally removed as if
    // played, so it does not block those behind it.
    const uint32_t played = image.empty() ? 0 : sound.PlayImage(image.data(), static_cast<uint32_t>(image.size()));
    bool stopped = false;
    // After StopImage the loop goes on until the sound layer reports the end, so the image is
    // freed only when it no longer plays. `stopped` keeps the stop from being sent twice.
    while (played && sound.ImagePlaying(played)) {
      if (!stopped && (suspended_ || stopRequest_ != 0)) {
        sound.StopImage(played);
        stopped = true;
      }
      Sleep(20);
    }
    if (played) sound.FreeImage(played);
    if (suspended_ || stopRequest_ == 2) {
      Sleep(500);  // played again from its start later
    } else {
      queue_->PopFront();
      char line[96];
      std::snprintf(line, sizeof line, "Voice message played: %u bytes%s", static_cast<unsigned>(payload.size()),
                    played ? "" : ", no sound");
      WriteLogLine(line);
    }
    // Cleared before the next message, so one stop request ends one playback.
    stopRequest_ = 0;
    playing_ = false;
  }
}

}  // namespace net
