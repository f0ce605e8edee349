// Sound streams: long sounds that arrive as chunks through a chunked stream and play, packet by packet, on one
// packet-player voice. A request is a chunk file of "SCHl" (the sample tags of a patch's sample block), "SCDl"
// (sample data) chunks, and an "SCEl" chunk that ends it.
//
// Stream memory is the caller's; on this 64-bit build its records hold full pointers (`SNDSTRM_memsize` says
// how much the records and the packet player take; a stream the library makes needs 24576 bytes on top).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platformlib/sound/sndvoice.h"
#include "platformlib/stream/stream.h"

constexpr int SOUNDSTREAMS = 16;
constexpr uint32_t kSoundHeaderId = 0x6C484353;  // "SCHl"
constexpr uint32_t kSoundDataId = 0x6C444353;    // "SCDl"
constexpr uint32_t kSoundEndId = 0x6C454353;     // "SCEl"
constexpr uint32_t kSoundStreamBuffer = 24576;

int SNDSTRM_memsize(int requests, int packets);
// A stream over the caller's memory; with `stream` null the library makes its own chunked stream in the memory
// left over. The sound-stream id, -10, -9, or -8.
int SNDSTRM_create(const SNDPLAYOPTS* options, int requests, int packets, void* memory, size_t bytes,
                   STREAM_HANDLE stream);
int iSNDstreamcreate(const SNDPLAYOPTS* options, int requests, int packets, void* memory, size_t bytes,
                     STREAM_HANDLE stream);
// Queues a request: kind 0 the chunk file named by `data`, kind 1 the `length` bytes at `data`, both on the
// library's own stream, kind 2 the request `length` that the caller queued on its own stream. The request
// handle, -13 when the queue is full, -1 when the stream refused the data, -8, -10.
int iSNDstreamqueue(int stream, uint32_t tag, const void* data, uint32_t length, int kind);
// Queues a request that the caller already queued on its own stream (`request` is that stream's request id).
int SNDSTRM_queue(int stream, uint32_t tag, uint32_t request);
// Queues a file of chunks (its other chunks passed over) on the library's own stream: a movie's sound track.
int SNDSTRM_queuefile(int stream, uint32_t tag, const char* name);
// Queues a memory block of chunks on the library's own stream.
int SNDSTRM_queuemem(int stream, uint32_t tag, const void* data, uint32_t length);
// out: state (0 waiting for data, 1 queued, 2 playing, 3 finished), the milliseconds of the request's sound played
// and handed to the voice so far, and those it has buffered beyond what was played.
int SNDSTRM_requeststatus(int request, int32_t out[4]);
// Why the request ended before its end chunk (damaged data, a file that would not open): the chunked stream's text,
// valid while the sound stream lives; null when it did not.
const char* SNDSTRM_requesterror(int request);
int SNDSTRM_destroy(int stream);
// The periodic service: moves chunks of every stream to its packet player.
int sndstreamservice();
// The stream's voice handle, -1 while it does not play.
int SNDSTRM_voice(int stream);
// Bytes a second of a sample representation (0 16-bit, 2 8-bit, 3 compression 7, 4 compression 9).
int iSNDplatformcalcdatarate(int rate, int channels, int representation);
