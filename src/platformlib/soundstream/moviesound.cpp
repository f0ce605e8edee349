/*
 * Plays a movie's sound as one sound stream with one request. Start builds the stream in a buffer
 * the track owns and queues the file, each Poll lets the library's tasks move data and then reads
 * the request's state, and Stop takes the stream down before its buffer is freed.
 */
#include "platformlib/soundstream/moviesound.h"

#include "platformlib/core/timer.h"
#include "platformlib/files/filesys.h"
#include "platformlib/sound/sndbank.h"
#include "platformlib/soundstream/sndstream.h"

bool MovieSoundTrack::Start(const char* name) {
  Stop();
  if (!sndinitialised || !name) return false;
  // The stream reads through the asynchronous file system; starting it again does nothing.
  if (FILE_init(0, 0) != 1) return false;
  const int records = SNDSTRM_memsize(1, kPackets);
  if (records < 0) return false;
  // The records and the chunk buffer share one block, which must not move or shrink while the
  // stream lives.
  memory_.assign(static_cast<size_t>(records) + kBufferBytes, 0);
  SNDPLAYOPTS options;
  SNDplaysetdef(&options);
  stream_ = SNDSTRM_create(&options, 1, kPackets, memory_.data(), memory_.size(), nullptr);
  if (stream_ < 0) {
    stream_ = -1;
    memory_.clear();
    return false;
  }
  request_ = SNDSTRM_queuefile(stream_, 0, name);
  if (request_ < 0) {
    Stop();
    return false;
  }
  played_ = 0;
  damage_.clear();
  return true;
}

int MovieSoundTrack::Poll(int32_t* playedMs) {
  int state = 3;
  if (stream_ >= 0) {
    runsystemtasks();
    int32_t status[4];
    if (SNDSTRM_requeststatus(request_, status) == 0) {
      state = status[0];
      // A finished request is forgotten with its figures: the last position stands.
      if (state != 3) played_ = status[1];
    }
    // Copied once and kept here, because the text lives in the stream's memory and Stop frees
    // that.
    if (const char* why = SNDSTRM_requesterror(request_); why && damage_.empty()) {
      damage_ = why;
      while (!damage_.empty() && damage_.back() == '\n') damage_.pop_back();
    }
  }
  if (playedMs) *playedMs = played_;
  return state;
}

void MovieSoundTrack::Stop() {
  if (stream_ >= 0) SNDSTRM_destroy(stream_);
  stream_ = request_ = -1;
  memory_.clear();
  memory_.shrink_to_fit();
}
