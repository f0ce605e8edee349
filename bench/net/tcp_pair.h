/* A plain TCP connection on loopback carrying the comm layer's frames: net_bench's peer. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TCP_PAIR_LARGEST_BODY (128u * 1024u)

struct tcp_pair;

/* A connected pair whose far end reads every frame, and sends it back when `echo`; `buffer` bytes of socket
   buffers each way, or the system's default when 0; frames read through a buffer when `buffered`, else header
   and body apart. NULL on a failure. */
struct tcp_pair* tcp_pair_open(int echo, int buffer, int buffered);
/* A connected pair whose ends are both read by one thread that waits for either with epoll, frames read through a
   buffer: the far end answers each frame, and each answer at the near end is handed to `on_reply` on that thread.
   For round trips, one frame in flight at a time: the thread's blocking answer would wait on its own reads. */
struct tcp_pair* tcp_pair_open_loop(int buffer, void (*on_reply)(void* context), void* context);
/* One frame from the near end; 0 when sent. */
int tcp_pair_send(struct tcp_pair* p, uint32_t type, const void* body, uint32_t length);
/* Waits for one echoed frame at the near end (not on a loop's pair); its body length, or -1. */
int tcp_pair_read_reply(struct tcp_pair* p, void* body, uint32_t capacity);
/* Frames the far end has read whole. */
unsigned long long tcp_pair_received(struct tcp_pair* p);
void tcp_pair_close(struct tcp_pair* p);

#ifdef __cplusplus
}
#endif
