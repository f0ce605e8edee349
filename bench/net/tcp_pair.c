/* The plain TCP peer of net_bench: the same frames {u32 length, u32 type, body} over a loopback connection with
   blocking sockets (Nagle's delay off), one thread reading the far end (each body into a buffer of its own, as the game's queue
   gets it) and, when asked, sending every frame back. Plain reads take a header and then its body; buffered reads
   take what the socket holds into a buffer, as the comm layer does, receive a large body's rest in place, and after a
   large frame read the next header together with a body of that size where the body belongs, as the comm layer does:
   no copy and one read a frame while large frames follow each other. A loop's pair has both ends read by one
   thread that waits for either socket with epoll, as the socket window's thread does: the readiness model's cost in
   plain C. */
#include "tcp_pair.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <errno.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

/* What a buffered reader has received and not yet taken, and the length of the last body it read. */
struct inbox {
  unsigned char data[16384];
  size_t at, end;
  uint32_t last;
};

struct tcp_pair {
  int client, server;
  int echo, buffered;
  int epoll; /* the one-thread loop's, or -1 */
  void (*on_reply)(void*);
  void* context;
  struct inbox far, near;
  pthread_t reader;
  atomic_ullong frames;
};

static int read_all(int fd, void* buffer, size_t length) {
  unsigned char* at = buffer;
  while (length > 0) {
    const ssize_t n = recv(fd, at, length, 0);
    if (n <= 0) return -1;
    at += n;
    length -= (size_t)n;
  }
  return 0;
}

static int write_all(int fd, const void* data, size_t length) {
  const unsigned char* at = data;
  while (length > 0) {
    const ssize_t n = send(fd, at, length, MSG_NOSIGNAL);
    if (n <= 0) return -1;
    at += n;
    length -= (size_t)n;
  }
  return 0;
}

static uint32_t get32(const unsigned char* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static void put32(unsigned char* p, uint32_t v) {
  p[0] = (unsigned char)v, p[1] = (unsigned char)(v >> 8), p[2] = (unsigned char)(v >> 16), p[3] = (unsigned char)(v >> 24);
}

/* `length` bytes from the inbox, then from the socket straight into `buffer` when the rest is large, else
   through the inbox. */
static int read_buffered(int fd, struct inbox* in, void* buffer, size_t length) {
  unsigned char* at = buffer;
  while (length > 0) {
    if (in->at == in->end) {
      if (length >= 2048) return read_all(fd, at, length);
      const ssize_t n = recv(fd, in->data, sizeof in->data, 0);
      if (n <= 0) return -1;
      in->at = 0;
      in->end = (size_t)n;
    }
    size_t take = in->end - in->at;
    if (take > length) take = length;
    memcpy(at, in->data + in->at, take);
    in->at += take;
    at += take;
    length -= take;
  }
  return 0;
}

static int read_frame_part(struct tcp_pair* p, int fd, struct inbox* in, void* buffer, size_t length) {
  return p->buffered ? read_buffered(fd, in, buffer, length) : read_all(fd, buffer, length);
}

/* The size of body to read with the next header straight into place: the last body's, when it was large, nothing is
   buffered and what lands behind a shorter body fits the inbox; else 0. */
static size_t guess_of(const struct tcp_pair* p, const struct inbox* in) {
  if (!p->buffered || in->at != in->end || in->last < 8192 || in->last > sizeof in->data) return 0;
  return in->last;
}

/* One read of the next header and up to `guess` bytes of body into `body`: *have gets the bytes that are this frame's
   body; those behind it (the next frame's) go to the inbox. 0, or -1 when the connection ended. */
static int read_header_with_body(int fd, struct inbox* in, unsigned char* header, unsigned char* body, size_t guess,
                                 size_t* have) {
  struct iovec parts[2] = {{header, 8}, {body, guess}};
  const ssize_t n = readv(fd, parts, 2);
  if (n <= 0) return -1;
  *have = 0;
  if (n < 8) return read_all(fd, header + n, 8 - (size_t)n);
  const size_t got = (size_t)n - 8, length = get32(header);
  if (got > length) {
    memcpy(in->data, body + length, got - length);
    in->at = 0;
    in->end = got - length;
  }
  *have = got < length ? got : length;
  return 0;
}

/* One frame whole from `fd`: a new buffer of its header and body (*length bytes of body), as the game's queue gets
   it; NULL when the connection ended or the frame announces more than the largest body. */
static unsigned char* read_frame(struct tcp_pair* p, int fd, struct inbox* in, uint32_t* length_out) {
  unsigned char header[8];
  const size_t guess = guess_of(p, in);
  unsigned char* frame = NULL;
  size_t have = 0;
  if (guess) {
    frame = malloc(8 + guess);
    if (!frame || read_header_with_body(fd, in, frame, frame + 8, guess, &have) != 0) {
      free(frame);
      return NULL;
    }
    memcpy(header, frame, 8);
  } else if (read_frame_part(p, fd, in, header, 8) != 0) {
    return NULL;
  }
  const uint32_t length = get32(header);
  if (length > TCP_PAIR_LARGEST_BODY) {
    free(frame);
    return NULL;
  }
  if (!frame || length > guess) {
    /* No guess, or another size: a buffer of this one's (the bytes already in place move with it). */
    unsigned char* grown = realloc(frame, 8 + (size_t)length);
    if (!grown) {
      free(frame);
      return NULL;
    }
    frame = grown;
    memcpy(frame, header, 8);
  }
  in->last = length;
  if (read_frame_part(p, fd, in, frame + 8 + have, length - have) != 0) {
    free(frame);
    return NULL;
  }
  *length_out = length;
  return frame;
}

/* The far end's frame: echoed back header and body in one send, then counted. */
static void far_frame(struct tcp_pair* p, unsigned char* frame, uint32_t length) {
  if (p->echo) write_all(p->server, frame, 8 + (size_t)length);
  free(frame);
  atomic_fetch_add(&p->frames, 1);
}

/* The far end on a thread of its own, blocked in its reads. */
static void* reader_main(void* arg) {
  struct tcp_pair* p = arg;
  for (;;) {
    uint32_t length;
    unsigned char* frame = read_frame(p, p->server, &p->far, &length);
    if (!frame) break;
    far_frame(p, frame, length);
  }
  return NULL;
}

/* Both ends on one thread that waits for either socket with epoll and then reads it, as a thread that serves many
   connections does: the far end's frames are answered, the near end's handed to `on_reply`. */
static void* loop_main(void* arg) {
  struct tcp_pair* p = arg;
  for (;;) {
    struct epoll_event events[2];
    const int ready = epoll_wait(p->epoll, events, 2, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return NULL;
    }
    for (int i = 0; i < ready; ++i) {
      const int far = events[i].data.u32 == 1;
      struct inbox* in = far ? &p->far : &p->near;
      /* Every frame the read brought; the socket's rest is reported again. */
      do {
        uint32_t length;
        unsigned char* frame = read_frame(p, far ? p->server : p->client, in, &length);
        if (!frame) return NULL;
        if (far) {
          far_frame(p, frame, length);
        } else {
          free(frame);
          p->on_reply(p->context);
        }
      } while (in->at != in->end);
    }
  }
}

static struct tcp_pair* open_pair(int echo, int buffer, int buffered, void (*on_reply)(void*), void* context) {
  struct tcp_pair* p = calloc(1, sizeof *p);
  if (!p) return NULL;
  p->echo = echo;
  p->buffered = buffered;
  p->on_reply = on_reply;
  p->context = context;
  p->client = p->server = p->epoll = -1;
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in address;
  memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || bind(listener, (struct sockaddr*)&address, sizeof address) != 0 || listen(listener, 1) != 0 ||
      getsockname(listener, (struct sockaddr*)&address, &length) != 0)
    goto fail;
  p->client = socket(AF_INET, SOCK_STREAM, 0);
  if (p->client < 0) goto fail;
  if (buffer > 0) {
    setsockopt(p->client, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    setsockopt(p->client, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
  }
  if (connect(p->client, (struct sockaddr*)&address, sizeof address) != 0) goto fail;
  p->server = accept(listener, NULL, NULL);
  if (p->server < 0) goto fail;
  if (buffer > 0) {
    setsockopt(p->server, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    setsockopt(p->server, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
  }
  close(listener);
  /* Without it, a batch of small frames waits out the far end's delayed acknowledgement (40 ms): the peer
     would look far slower than plain TCP is. */
  const int one = 1;
  setsockopt(p->client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  setsockopt(p->server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (on_reply) {
    p->epoll = epoll_create1(EPOLL_CLOEXEC);
    if (p->epoll < 0) goto fail_open;
    for (uint32_t far = 0; far < 2; ++far) {
      struct epoll_event event;
      memset(&event, 0, sizeof event);
      event.events = EPOLLIN;
      event.data.u32 = far;
      if (epoll_ctl(p->epoll, EPOLL_CTL_ADD, far ? p->server : p->client, &event) != 0) goto fail_open;
    }
  }
  if (pthread_create(&p->reader, NULL, on_reply ? loop_main : reader_main, p) != 0) goto fail_open;
  return p;
fail:
  if (listener >= 0) close(listener);
fail_open:
  if (p->client >= 0) close(p->client);
  if (p->server >= 0) close(p->server);
  if (p->epoll >= 0) close(p->epoll);
  free(p);
  return NULL;
}

struct tcp_pair* tcp_pair_open(int echo, int buffer, int buffered) { return open_pair(echo, buffer, buffered, NULL, NULL); }

struct tcp_pair* tcp_pair_open_loop(int buffer, void (*on_reply)(void* context), void* context) {
  return on_reply ? open_pair(1, buffer, 1, on_reply, context) : NULL;
}

int tcp_pair_send(struct tcp_pair* p, uint32_t type, const void* body, uint32_t length) {
  /* As the message socket sends: a small frame put together and sent with one send, a larger one as header
     and body in one gather send, without copying the body. */
  unsigned char frame[8 + 2048];
  put32(frame, length);
  put32(frame + 4, type);
  if (length <= 2048) {
    memcpy(frame + 8, body, length);
    return write_all(p->client, frame, 8 + (size_t)length);
  }
  struct iovec parts[2] = {{frame, 8}, {(void*)body, length}};
  struct msghdr message;
  memset(&message, 0, sizeof message);
  message.msg_iov = parts;
  message.msg_iovlen = 2;
  while (message.msg_iovlen > 0) {
    ssize_t n = sendmsg(p->client, &message, MSG_NOSIGNAL);
    if (n <= 0) return -1;
    while (message.msg_iovlen > 0 && (size_t)n >= message.msg_iov[0].iov_len) {
      n -= (ssize_t)message.msg_iov[0].iov_len;
      ++message.msg_iov;
      --message.msg_iovlen;
    }
    if (message.msg_iovlen > 0) {
      message.msg_iov[0].iov_base = (unsigned char*)message.msg_iov[0].iov_base + n;
      message.msg_iov[0].iov_len -= (size_t)n;
    }
  }
  return 0;
}

int tcp_pair_read_reply(struct tcp_pair* p, void* body, uint32_t capacity) {
  unsigned char header[8];
  const size_t guess = guess_of(p, &p->near);
  size_t have = 0;
  if (guess && guess <= capacity) {
    if (read_header_with_body(p->client, &p->near, header, body, guess, &have) != 0) return -1;
  } else if (read_frame_part(p, p->client, &p->near, header, 8) != 0) {
    return -1;
  }
  const uint32_t length = get32(header);
  if (length > capacity) return -1;
  p->near.last = length;
  return read_frame_part(p, p->client, &p->near, (unsigned char*)body + have, length - have) == 0 ? (int)length : -1;
}

unsigned long long tcp_pair_received(struct tcp_pair* p) { return atomic_load(&p->frames); }

void tcp_pair_close(struct tcp_pair* p) {
  if (!p) return;
  shutdown(p->client, SHUT_RDWR);
  shutdown(p->server, SHUT_RDWR);
  pthread_join(p->reader, NULL);
  close(p->client);
  close(p->server);
  if (p->epoll >= 0) close(p->epoll);
  free(p);
}
