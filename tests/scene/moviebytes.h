// A shape movie opened from a shape file's bytes held in a memory handle, as the game holds a loaded file.
#pragma once

#include <cstring>
#include <vector>

#include "framework/core/memmgr.h"
#include "framework/core/shapemovie.h"

// 0 when the movie opened; the handle then belongs to the movie.
inline int OpenMovieFromBytes(TShapeMovie& movie, const std::vector<uint8_t>& bytes) {
  const MemHandle handle = MemAllocHandle(bytes.size(), 0);
  if (handle == 0) return -1;
  std::memcpy(MemLock(handle), bytes.data(), bytes.size());
  MemUnlock(handle);
  return movie.OpenHandle(handle);
}
