// The speech codec's command-line front end: a file of 16-bit samples at 8000 Hz coded into 28-byte frames, the
// decoder's synthesis of those frames written beside them, optionally post-filtered, and each subframe's seven
// coded parameters printed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

namespace encodertool {

// Runs the tool as `encoder [options] infile`; the exit code (0 done, 1 a file failed, 2 usage).
int RunEncoder(int argc, const char* const* argv, FILE* out, FILE* err);

// The formant post-filter over one frame of synthesis, in place: the frame's own order-10 predictor, its
// coefficients weighted by 0.6^i, as an all-pole filter whose output keeps the frame's energy. `memory` holds the
// filter's last ten outputs from frame to frame.
void PostFilterFrame(int16_t* samples, int count, double memory[10]);

// The line printed for one subframe: lag, pitch gain, the three codebook indexes, signs and gain vector.
void PrintSubframe(FILE* out, const uint8_t frame[28], int subframe);

}  // namespace encodertool
