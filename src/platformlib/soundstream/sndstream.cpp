// Sound streams over chunked streams, feeding packet players.
#include "platformlib/soundstream/sndstream.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platformlib/sound/sndmix.h"
#include "platformlib/sound/sndpacket.h"
#include "platformlib/core/timer.h"

namespace {

constexpr size_t kHeaderBytes = 128;

// One queued sound. packets and bytes grow as its chunks go to the voice, released and played
// follow as the voice gives them back, and the difference is what the voice still holds.
struct Request {
  int32_t handle;
  uint32_t streamid;
  uint32_t tag;
  bool haveheader;
  uint32_t headerbytes;
  uint8_t header[kHeaderBytes];
  uint64_t bytes, played;  // submitted and handed back
  uint32_t packets, released;
  int32_t firstpacket, lastpacket;
};

// Sits at the front of the caller's memory, with its request array, chunk table and packet player
// behind it, so the arrays are not freed on their own.
struct Record {
  STREAM_HANDLE data, headers;
  bool own;
  int player;
  int capacity;  // packet slots
  SNDPLAYOPTS options;
  uint8_t zone[12];
  int state;  // 0 waiting for a header, 1 playing, 2 a new header waits for the queue to empty
  // An index into requests. It stays right because service returns without pruning for as long as
  // state is 2.
  int pending;  // request whose header waits
  int maxrequests, count;
  Request* requests;
  // A packet points into its chunk, so the chunk is held here until the player hands the packet
  // back.
  ChunkHeader** chunks;  // by packet id modulo the capacity
  SampleValues playing;
  int32_t brokenhandle;  // the last request whose data stopped it, and why
  char brokentext[96];
};

Record* streams[SOUNDSTREAMS];
int32_t requestserial = 0;

// Chunks of any size may leave the next header unaligned: read sizes bytewise.
uint32_t chunksize(const ChunkHeader* chunk) {
  uint32_t size;
  std::memcpy(&size, reinterpret_cast<const uint8_t*>(chunk) + 4, 4);
  // The low 24 bits are the chunk's size with its 8-byte head counted in: 0x01000010 gives 16,
  // that is 8 bytes of content.
  return size & 0x00FFFFFF;
}

inline size_t round16(size_t n) { return (n + 15) & ~size_t{15}; }

// Must add up the same pieces, rounded the same way, as iSNDstreamcreate steps over when it lays
// out the memory.
size_t recordbytes(int requests, int packets) {
  return round16(sizeof(Record)) + round16(sizeof(Request) * requests) + round16(sizeof(ChunkHeader*) * packets) +
         round16(static_cast<size_t>(SNDPKTPLAY_memsize(packets)));
}

bool sameformat(const SampleValues& a, const SampleValues& b) {
  return a.bits == b.bits && a.channels == b.channels && a.rate == b.rate && a.compression == b.compression;
}

bool headerof(Request& r, SampleValues* s) {
  return r.haveheader && readsampletags(r.header, r.header + r.headerbytes, s);
}

// Starts the voice with the request's header. playing changes only on success, so later headers
// are compared with what the voice really has.
int startplayer(Record* s, Request& r) {
  SampleValues sample;
  if (!headerof(r, &sample)) return SNDDAMAGED;
  const int h = SNDPKTPLAY_start(s->player, r.header, r.headerbytes, s->zone, &s->options);
  if (h >= 0) s->playing = sample;
  return h;
}

// The player's callback for a packet it is through with. It names only the player, so the stream
// is searched for; then the chunk goes back to the chunked stream and its content bytes are
// credited to the request whose id range holds the packet. With 32 slots, packet 70 finds its
// chunk in slot 6.
void packetdone(int player, int32_t id) {
  for (Record* s : streams) {
    if (!s || s->player != player) continue;
    ChunkHeader*& chunk = s->chunks[static_cast<uint32_t>(id) % static_cast<uint32_t>(s->capacity)];
    uint32_t bytes = 0;
    if (chunk) {
      bytes = chunksize(chunk) - 8;
      STREAM_release(s->data, chunk);
    }
    chunk = nullptr;
    for (int i = 0; i < s->count; ++i) {
      Request& r = s->requests[i];
      if (r.packets && id >= r.firstpacket && id <= r.lastpacket) {
        ++r.released;
        r.played += bytes;
        break;
      }
    }
    return;
  }
}

// Requests whose chunks are all read and whose packets are all back are done; so is one whose data ended (a file
// without sound, or one that would not open) before it brought any.
void prune(Record* s) {
  char why[sizeof s->brokentext];
  const uint32_t broken = STREAM_lasterror(s->data, why, sizeof why);
  int kept = 0;
  for (int i = 0; i < s->count; ++i) {
    Request& r = s->requests[i];
    if (broken && r.streamid == broken && s->brokenhandle != r.handle) {
      // The text moves into the record because the request may be dropped just below, and
      // SNDSTRM_requesterror must still answer for its handle.
      s->brokenhandle = r.handle;
      std::memcpy(s->brokentext, why, sizeof why);
    }
    const int32_t state = STREAM_requeststate(s->data, r.streamid);
    const bool done = (state == STREAMREQ_FINISHED || state == STREAMREQ_FREE || state == STREAMREQ_CANCELLED) &&
                      r.released == r.packets && (r.haveheader || r.packets == 0);
    // Closing the gaps keeps the requests in queue order, which the searches for the oldest
    // request rely on.
    if (!done) s->requests[kept++] = r;
  }
  s->count = kept;
}

// Moves what has arrived from the chunked stream to the voice, until data runs out, the voice is
// full, the format changes or a call fails. The caller holds the audio lock.
void service(Record* s) {
  if (s->state == 2) {
    // The old format's packets must all play out first, as the voice is stopped to take the new
    // header.
    if (SNDPKTPLAY_queued(s->player) > 0) return;
    SNDPKTPLAY_stop(s->player);
    if (startplayer(s, s->requests[s->pending]) < 0) return;
    s->state = 1;
  }
  for (;;) {
    // Chunks go in the file's order: data of a request whose header is known comes before the next header.
    const bool room = s->state == 1 && SNDPKTPLAY_queued(s->player) < s->capacity - 1;
    bool datafirst = false;
    if (s->data->next) {
      const uint32_t owner = STREAM_taprequestid(s->data);
      for (int i = 0; i < s->count; ++i)
        if (s->requests[i].streamid == owner && s->requests[i].haveheader) datafirst = true;
    }
    // Stopping here, rather than taking a header, keeps a later sound from overtaking data that
    // waits for room.
    if (datafirst && !room) break;
    ChunkHeader* h = datafirst ? nullptr : STREAM_get(s->headers);
    if (h) {
      Request* r = nullptr;
      for (int i = 0; i < s->count && !r; ++i)
        if (!s->requests[i].haveheader) r = &s->requests[i];
      const uint32_t size = chunksize(h);
      // A size under 8 would wrap in the subtraction, and more than 128 bytes of content would
      // overrun the header array.
      if (r && size >= 8 && size - 8 <= kHeaderBytes) {
        r->headerbytes = size - 8;
        std::memcpy(r->header, reinterpret_cast<uint8_t*>(h) + 8, r->headerbytes);
        r->haveheader = true;
      }
      STREAM_release(s->headers, h);
      SampleValues sample;
      if (!r || !headerof(*r, &sample)) continue;
      if (s->state == 0) {
        if (startplayer(s, *r) < 0) {
          sndfail(-7, "iSNDstreamparseheader", "iSNDstreamparseheader - FAILED TO START STREAMER VOICE.\n");
          return;
        }
        s->state = 1;
      } else if (!sameformat(sample, s->playing)) {
        s->pending = static_cast<int>(r - s->requests);
        s->state = 2;
        // Returning at once skips prune, which could shift the requests and make the pending index
        // wrong.
        return;
      }
      continue;
    }
    // No data moves before a voice runs, nor once capacity - 1 packets are queued: with 32 slots
    // the 31st is the last one taken.
    if (!room) break;
    const uint32_t owner = STREAM_taprequestid(s->data);
    ChunkHeader* c = STREAM_get(s->data);
    if (!c) break;
    Request* r = nullptr;
    for (int i = 0; i < s->count && !r; ++i)
      if (s->requests[i].streamid == owner) r = &s->requests[i];
    const uint32_t size = chunksize(c);
    SNDPACKET packet{0, static_cast<int32_t>(size - 8), 0, reinterpret_cast<uint8_t*>(c) + 8};
    const int32_t pid = SNDPKTPLAY_submit(s->player, &packet);
    if (pid < 0) {
      sndfail(pid, "iSNDstreamparsedata", "iSNDstreamparsedata - ERROR %i SUBMITTING PACKET.\n", pid);
      STREAM_release(s->data, c);
      return;
    }
    s->chunks[static_cast<uint32_t>(pid) % static_cast<uint32_t>(s->capacity)] = c;
    if (r) {
      if (r->packets == 0) r->firstpacket = pid;
      r->lastpacket = pid;
      ++r->packets;
      r->bytes += size - 8;
    }
  }
  prune(s);
}

}  // namespace

int SNDSTRM_memsize(int requests, int packets) {
  if (requests < 1 || requests > 127 || SNDPKTPLAY_memsize(packets) < 0) return -8;
  return static_cast<int>(recordbytes(requests, packets));
}

int SNDSTRM_create(const SNDPLAYOPTS* options, int requests, int packets, void* memory, size_t bytes,
                   STREAM_HANDLE stream) {
  return iSNDstreamcreate(options, requests, packets, memory, bytes, stream);
}

// Carves the caller's block into the record, the requests, the chunk table, the packet player and,
// when no stream is given, the chunked stream's buffer. The memory must outlive the stream.
int iSNDstreamcreate(const SNDPLAYOPTS* options, int requests, int packets, void* memory, size_t bytes,
                     STREAM_HANDLE stream) {
  if (!sndinitialised) return -10;
  if (requests < 1 || requests > 127)
    return sndfail(-8, "SNDSTRM_create",
                   "SNDSTRM_create... - maxrequests OF %i IS OUT OF RANGE. VALID RANGE IS 1..127.\n", requests);
  if (!memory) return sndfail(-8, "SNDSTRM_create", "SNDSTRM_create... - pmem WAS NULL.\n");
  if (!options || SNDPKTPLAY_memsize(packets) < 0) return -8;
  const size_t used = recordbytes(requests, packets);
  // The first test guards the second: with bytes below used, the unsigned difference would wrap to
  // a huge number.
  if (bytes < used || (!stream && bytes - used < kSoundStreamBuffer))
    return sndfail(-8, "SNDSTRM_create", "SNDSTRM_create... - INSUFFICIENT AMOUNT OF MEMORY FOR STREAMING.\n");
  int id = 0;
  while (id < SOUNDSTREAMS && streams[id]) ++id;
  if (id == SOUNDSTREAMS) return -9;

  uint8_t* at = static_cast<uint8_t*>(memory);
  Record* s = new (at) Record{};
  at += round16(sizeof(Record));
  s->requests = reinterpret_cast<Request*>(at);
  at += round16(sizeof(Request) * requests);
  s->chunks = reinterpret_cast<ChunkHeader**>(at);
  std::fill(s->chunks, s->chunks + packets, nullptr);
  at += round16(sizeof(ChunkHeader*) * packets);
  const size_t playerbytes = static_cast<size_t>(SNDPKTPLAY_memsize(packets));
  s->player = SNDPKTPLAY_create(at, playerbytes, packetdone);
  if (s->player < 0) return s->player;
  at += round16(playerbytes);
  s->capacity = packets;
  s->maxrequests = requests;
  s->options = *options;
  const uint8_t zone[12] = {0xFF, 0xFF, 0, 0, 0, 0, 110, 127, 64, 0, 0, 0};
  std::memcpy(s->zone, zone, sizeof zone);
  if (stream) {
    s->data = stream;
    // A caller's stream must already send its headers to tap 2, as the filters below arrange for a
    // stream made here.
    s->headers = STREAM_taphandle(stream, 2);
  } else {
    const uint32_t left = static_cast<uint32_t>(std::min<size_t>(bytes - used, UINT32_MAX));
    s->data = STREAM_create(std::max(requests + 1, 2), 3, 2, at, left);
    if (!s->data) {
      SNDPKTPLAY_destroy(s->player);
      return -8;
    }
    STREAM_setfilter(s->data, 1, 0xFFFFFFFF, kSoundHeaderId, 2);
    STREAM_setfilter(s->data, 2, 0xFFFFFFFF, kSoundDataId, 1);
    // A mask of zero fits any chunk, so what the first two filters leave, such as a movie's
    // pictures, is dropped.
    STREAM_setfilter(s->data, 3, 0, 0, kTapDiscard);
    STREAM_setgreedylevel(s->data, STREAM_buffersize(s->data) / 3);
    s->headers = STREAM_taphandle(s->data, 2);
    s->own = true;
  }
  bool first = true;
  for (Record* other : streams) first &= other == nullptr;
  if (first) {
    addsystemtask(sndstreamservice, 0);
    sndstreamshutdownhook = [] {
      for (int i = 0; i < SOUNDSTREAMS; ++i)
        if (streams[i]) SNDSTRM_destroy(i);
    };
  }
  // Entered last, so neither the service nor packetdone meets a record that is half built.
  streams[id] = s;
  return id;
}

int iSNDstreamqueue(int stream, uint32_t tag, const void* data, uint32_t length, int kind) {
  if (!sndinitialised) return -10;
  Record* s = stream >= 0 && stream < SOUNDSTREAMS ? streams[stream] : nullptr;
  // Files and memory blocks go on the library's own chunked stream only.
  if (!s || (kind != 2 && (!s->own || (kind == 0 && !data)))) return -8;
  iSNDenteraudio("SNDSTRM_queue");
  int r = -13;
  if (s->count < s->maxrequests) {
    uint32_t id = length;  // kind 2: the request the caller queued on its own stream
    if (kind == 0) id = STREAM_queuefile(s->data, static_cast<const char*>(data), 0, static_cast<int32_t>(kSoundEndId));
    if (kind == 1) id = STREAM_queuemem(s->data, data, length, static_cast<int32_t>(kSoundEndId));
    if (kind != 2 && !id) {
      r = -1;
    } else {
      requestserial += 256;
      if (requestserial < 0) requestserial = 0;
      Request& q = s->requests[s->count++];
      q = Request{};
      // The third request since start-up, put on stream 5, gets 768 | 5 = 773, and 773 & 0xFF
      // leads back to stream 5.
      q.handle = requestserial | stream;
      q.streamid = id;
      q.tag = tag;
      r = q.handle;
    }
  }
  iSNDleaveaudio();
  return r;
}

int SNDSTRM_queue(int stream, uint32_t tag, uint32_t request) { return iSNDstreamqueue(stream, tag, nullptr, request, 2); }

int SNDSTRM_queuefile(int stream, uint32_t tag, const char* name) { return iSNDstreamqueue(stream, tag, name, 0, 0); }

int SNDSTRM_queuemem(int stream, uint32_t tag, const void* data, uint32_t length) {
  return iSNDstreamqueue(stream, tag, data, length, 1);
}

// factor is bytes per sample in 256ths, so the compressed forms can be below one byte: 22050 Hz
// stereo 16-bit gives 22050 * 2 * 512 / 256 = 88200 bytes a second, and mono with factor 136 gives
// 11714 after truncation.
int iSNDplatformcalcdatarate(int rate, int channels, int representation) {
  int factor;
  switch (representation) {
    case 0: factor = 512; break;
    case 2: factor = 256; break;
    case 3: factor = 136; break;
    case 4: factor = 51; break;
    default:
      return sndfail(-15, "iSNDplatformcalcdatarate",
                     "iSNDplatformcalcdatarate - UNRECOGNIZED SAMPLE REPRESENTATION %i.\n", representation);
  }
  return static_cast<int>(static_cast<int64_t>(rate) * channels * factor / 256);
}

// Works out a request's state and times from its packet and byte counts. The figures are zeroed
// first, so a call turned down early leaves no stale ones.
int SNDSTRM_requeststatus(int request, int32_t out[4]) {
  out[0] = out[1] = out[2] = out[3] = 0;
  if (!sndinitialised) return -10;
  const int id = request & 0xFF;
  if (request < 0 || id >= SOUNDSTREAMS) return -8;
  iSNDenteraudio("SNDSTRM_requeststatus");
  Record* s = streams[id];
  if (!s) {
    iSNDleaveaudio();
    return -8;
  }
  Request* r = nullptr;
  for (int i = 0; i < s->count && !r; ++i)
    if (s->requests[i].handle == request) r = &s->requests[i];
  if (!r) {
    // A live stream that no longer lists the handle has pruned it, so the request is over and its
    // figures are gone.
    out[0] = 3;
  } else if (r->packets == 0) {
    out[0] = 0;
  } else {
    // The request in play is the oldest whose packets are not all back.
    Request* inplay = nullptr;
    for (int i = 0; i < s->count && !inplay; ++i)
      if (s->requests[i].packets > s->requests[i].released) inplay = &s->requests[i];
    out[0] = inplay == r ? 2 : 1;
    SampleValues sample;
    const int rate = headerof(*r, &sample) ? iSNDplatformcalcdatarate(sample.rate, sample.channels,
                                                                       sample.representation)
                                           : 0;
    // Worked in 64 bits, so the figures below the limit never overflow.
    const auto ms = [rate](uint64_t bytes) {
      return rate > 0 ? static_cast<int32_t>(std::min<uint64_t>(bytes * 1000 / static_cast<uint64_t>(rate), INT32_MAX))
                      : 0;
    };
    // Keeps the subtractions below from wrapping, as both counts are unsigned.
    const uint64_t played = std::min(r->played, r->bytes);
    out[1] = ms(played);
    out[2] = ms(r->bytes);
    // More than a stream's buffer can hold means the request's counts are wrong.
    if (r->bytes - played > 4000000) {
      out[1] = out[2] = 0;
      iSNDleaveaudio();
      return sndfail(-8, "SNDSTRM_requeststatus", "SNDSTRM_requeststatus - TOO MUCH BUFFERED, MATH OVERFLOW.\n");
    }
    // At 88200 bytes a second, 176400 bytes handed over and 88200 played give 1000 ms played, 2000
    // in all and 1000 buffered.
    out[3] = ms(r->bytes - played);
  }
  iSNDleaveaudio();
  return 0;
}

const char* SNDSTRM_requesterror(int request) {
  const int id = request & 0xFF;
  if (!sndinitialised || request < 0 || id >= SOUNDSTREAMS) return nullptr;
  iSNDenteraudio("SNDSTRM_requesterror");
  Record* s = streams[id];
  // Only the latest broken request is remembered; an older handle gets null.
  const char* why = s && s->brokenhandle == request ? s->brokentext : nullptr;
  iSNDleaveaudio();
  return why;
}

int SNDSTRM_destroy(int stream) {
  if (!sndinitialised) return -10;
  // The service runs on whichever thread runs the system tasks: the stream goes under the audio lock, which the
  // service holds while it reads a stream, so it never reads one half taken down.
  iSNDenteraudio("SNDSTRM_destroy");
  Record* s = stream >= 0 && stream < SOUNDSTREAMS ? streams[stream] : nullptr;
  if (!s) {
    iSNDleaveaudio();
    return -8;
  }
  streams[stream] = nullptr;
  // The player goes before the chunked stream, because its packets point into that stream's
  // chunks.
  SNDPKTPLAY_stop(s->player);
  SNDPKTPLAY_destroy(s->player);
  if (s->own) STREAM_destroy(s->data);
  bool none = true;
  for (Record* other : streams) none &= other == nullptr;
  if (none) {
    removesystemtask(sndstreamservice);
    sndstreamshutdownhook = nullptr;
  }
  iSNDleaveaudio();
  return 0;
}

int SNDSTRM_voice(int stream) {
  Record* s = stream >= 0 && stream < SOUNDSTREAMS ? streams[stream] : nullptr;
  return s ? SNDPKTPLAY_voice(s->player) : -1;
}

int sndstreamservice() {
  // The hook may be unset; when it reports a locked surface, this pass is skipped and the streams
  // wait for the next one.
  if (surfacelockedhook && surfacelockedhook()) return 0;
  for (int id = 0; id < SOUNDSTREAMS; ++id) {
    if (!streams[id]) continue;
    iSNDenteraudio("sndstreamservice");
    // Looked at again under the lock: another thread may have destroyed it meanwhile.
    if (streams[id]) service(streams[id]);
    iSNDleaveaudio();
  }
  return 0;
}
