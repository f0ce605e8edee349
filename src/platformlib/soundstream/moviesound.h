// A movie's sound track: the "SCHl" and "SCDl" chunks of a movie file, read by a sound stream of its own beside the
// pictures and played on one voice. The movie player starts it with the file, polls it on every pass of its loop
// (the position keeps the movie's clock to the sound) and ends it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class MovieSoundTrack {
 public:
  // Stream buffer: room for the largest picture chunk the reader passes over on its way to the sound.
  static constexpr uint32_t kBufferBytes = 1u << 20;
  static constexpr int kPackets = 32;

  MovieSoundTrack() = default;
  MovieSoundTrack(const MovieSoundTrack&) = delete;
  MovieSoundTrack& operator=(const MovieSoundTrack&) = delete;
  ~MovieSoundTrack() { Stop(); }

  // Starts reading the file's sound (a name as the file system takes it). False when the sound system is not
  // running or the stream cannot be made: the movie is then silent.
  bool Start(const char* name);
  // One pass: runs the library's periodic tasks (the stream service among them) and returns the track's state:
  // 0 waiting for its first sound, 1 queued, 2 playing, 3 over (also when it never started or was stopped).
  // `playedMs` gets the milliseconds of sound played so far.
  int Poll(int32_t* playedMs = nullptr);
  void Stop();
  bool Started() const { return stream_ >= 0; }
  // Why the track ended before its end ("" when it did not): its file's chunks are damaged, or it would not open.
  const std::string& Damage() const { return damage_; }

 private:
  std::vector<uint8_t> memory_;
  int stream_ = -1, request_ = -1;
  int32_t played_ = 0;
  std::string damage_;
};
