/* The plain TCP peer of net_bench: the same frames {u32 length, u32 type, body} over a loopback connection with
   blocking sockets (Nagle's delay off), one thread reading the far end (each body into a buffer of its own, as the game's queue
   gets it) and, when asked, sending every frame back. Plain reads take a header and then its body; buffered reads
   take what the socket holds into a buffer, as the comm layer does, and receive a large body's rest in place. */
#include "tcp_pair.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

/* What a buffered reader has received and not yet taken. */
struct inbox {
  unsigned char data[16384];
  size_t at, end;
};

struct tcp_pair {
  int client, server;
  int echo, buffered;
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

/* The far end: frames in whole, each body in a new buffer; echoed back header and body in one send. */
static void* reader_main(void* arg) {
  struct tcp_pair* p = arg;
  unsigned char header[8];
  for (;;) {
    if (read_frame_part(p, p->server, &p->far, header, 8) != 0) break;
    const uint32_t length = get32(header);
    if (length > TCP_PAIR_LARGEST_BODY) break;
    unsigned char* frame = malloc(8 + (size_t)length);
    if (!frame) break;
    memcpy(frame, header, 8);
    if (read_frame_part(p, p->server, &p->far, frame + 8, length) != 0) {
      free(frame);
      break;
    }
    if (p->echo) write_all(p->server, frame, 8 + (size_t)length);
    free(frame);
    atomic_fetch_add(&p->frames, 1);
  }
  return NULL;
}

struct tcp_pair* tcp_pair_open(int echo, int buffer, int buffered) {
  struct tcp_pair* p = calloc(1, sizeof *p);
  if (!p) return NULL;
  p->echo = echo;
  p->buffered = buffered;
  p->client = p->server = -1;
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
  if (pthread_create(&p->reader, NULL, reader_main, p) != 0) goto fail_open;
  return p;
fail:
  if (listener >= 0) close(listener);
fail_open:
  if (p->client >= 0) close(p->client);
  if (p->server >= 0) close(p->server);
  free(p);
  return NULL;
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
  if (read_frame_part(p, p->client, &p->near, header, 8) != 0) return -1;
  const uint32_t length = get32(header);
  if (length > capacity) return -1;
  return read_frame_part(p, p->client, &p->near, body, length) == 0 ? (int)length : -1;
}

unsigned long long tcp_pair_received(struct tcp_pair* p) { return atomic_load(&p->frames); }

void tcp_pair_close(struct tcp_pair* p) {
  if (!p) return;
  shutdown(p->client, SHUT_RDWR);
  shutdown(p->server, SHUT_RDWR);
  pthread_join(p->reader, NULL);
  close(p->client);
  close(p->server);
  free(p);
}
