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
/* One frame from the near end; 0 when sent. */
int tcp_pair_send(struct tcp_pair* p, uint32_t type, const void* body, uint32_t length);
/* Waits for one echoed frame at the near end; its body length, or -1. */
int tcp_pair_read_reply(struct tcp_pair* p, void* body, uint32_t capacity);
/* Frames the far end has read whole. */
unsigned long long tcp_pair_received(struct tcp_pair* p);
void tcp_pair_close(struct tcp_pair* p);

#ifdef __cplusplus
}
#endif
