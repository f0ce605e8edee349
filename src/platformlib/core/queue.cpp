// Queues, page allocation and tick waits.
#include "platformlib/core/queue.h"

#include <atomic>

#include "platformlib/core/memclass.h"
#include "platformlib/core/timer.h"

namespace {

QueueNode* nodeof(void* node) { return static_cast<QueueNode*>(node); }

// A null key function counts as keyisaddress, so such a queue is ordered by node address.
QueueKey keyof(const QueueHead* queue, const void* node) {
  return queue->key ? queue->key(node, queue->user) : keyisaddress(node, queue->user);
}

// Holds a queue's section; aborts (and holds nothing) when the queue is not initialised.
class QueueLock {
 public:
  // A critical section can be entered again by the thread that holds it. That lets qfetch call
  // qfind and then qunlink, each with a QueueLock of its own, while other threads see one step.
  QueueLock(QueueHead* queue, const char* function) : section_(queue ? queue->section : nullptr) {
    if (!section_) {
      if (abortonerror) {
        ABORTCONTEXT(R"(cmn\queue.c)", function);
        abortmessage("%s - UNINITIALIZED QUEUE %08x USED.\n", function,
                     static_cast<unsigned>(reinterpret_cast<uintptr_t>(queue)));
      }
      // With section_ null the destructor has nothing to leave and the bool test is false, so
      // callers must test the lock before they touch the queue.
      return;
    }
    EnterCriticalSection(section_);
  }
  ~QueueLock() {
    if (section_) LeaveCriticalSection(section_);
  }
  explicit operator bool() const { return section_ != nullptr; }
  QueueLock(const QueueLock&) = delete;
  QueueLock& operator=(const QueueLock&) = delete;

 private:
  CRITICAL_SECTION* section_;
};

// Both walks clear QUEUE_CHANGED at their start and stop once it is set again, so code that alters
// the links must call this. The fetch_or keeps QUEUE_OWNSSECTION intact.
void markchanged(QueueHead* queue) { queue->flags.fetch_or(QUEUE_CHANGED); }

// The caller keeps the lock from its search up to here, so a node found in this queue is still
// linked. A null node only means that the search found nothing, which is no error.
void* fetched(QueueHead* queue, void* node, const char* function) {
  if (!node) return nullptr;
  if (!qunlink(queue, node)) {
    if (abortonerror) {
      ABORTCONTEXT(R"(cmn\queue.c)", function);
      abortmessage("%s - FOUND ELEMENT THAT COULD NOT BE REMOVED!", function);
    }
    return nullptr;
  }
  return node;
}

// Nodes still linked to the head are forgotten, not freed, so the head should be new or empty.
int setupqueue(QueueHead* queue, QueueKeyFunction key, uintptr_t user, CRITICAL_SECTION* section, uint32_t flags) {
  queue->count = 0;
  queue->flags = flags;
  queue->first = queue->last = nullptr;
  queue->key = key ? key : keyisaddress;
  queue->user = user;
  queue->section = section;
  return 1;
}

}  // namespace

QueueKey keyisaddress(const void* node, uintptr_t) { return reinterpret_cast<QueueKey>(node); }

// The section is obtained before the head is written, so a failure leaves the head as it was.
int qinit(QueueHead* queue, QueueKeyFunction key, uintptr_t user) {
  CRITICAL_SECTION* section = getcriticalsection();
  if (!section) {
    if (abortonerror) {
      ABORTCONTEXT(R"(cmn\queue.c)", "qinit");
      abortmessage("%s - UNINITIALIZED QUEUE %08x USED.\n", "qinit",
                   static_cast<unsigned>(reinterpret_cast<uintptr_t>(queue)));
    }
    return 0;
  }
  return setupqueue(queue, key, user, section, QUEUE_OWNSSECTION);
}

// Both queues then share one section, so locking either locks both. The peer keeps the ownership,
// so it must be freed after the queues that borrow from it.
int qinitpeer(QueueHead* queue, QueueKeyFunction key, uintptr_t user, QueueHead* peer) {
  if (!peer || !peer->section) {
    if (abortonerror) {
      ABORTCONTEXT(R"(cmn\queue.c)", "qinitpeer");
      abortmessage("%s - UNINITIALIZED QUEUE %08x USED.\n", "qinitpeer",
                   static_cast<unsigned>(reinterpret_cast<uintptr_t>(peer)));
    }
    return 0;
  }
  return setupqueue(queue, key, user, peer->section, 0);
}

void qfree(QueueHead* queue) {
  if (!queue || !queue->section) return;
  if (queue->flags & QUEUE_OWNSSECTION) freecriticalsection(queue->section);
  // A null section marks the head as uninitialised, which makes a second qfree return at once. The
  // nodes remain the caller's.
  queue->section = nullptr;
  queue->flags = 0;
}

// Lets a caller join several queue calls into one step for other threads. Each successful qlock
// needs one qunlock from the same thread.
void qlock(QueueHead* queue) {
  if (queue && queue->section) {
    EnterCriticalSection(queue->section);
  } else if (abortonerror) {
    ABORTCONTEXT(R"(cmn\queue.c)", "qlock");
    abortmessage("%s - UNINITIALIZED QUEUE %08x USED.\n", "qlock", static_cast<unsigned>(reinterpret_cast<uintptr_t>(queue)));
  }
}

void qunlock(QueueHead* queue) {
  if (queue && queue->section) LeaveCriticalSection(queue->section);
}

// Takes no lock, so the caller must hold the queue's. An n of 0 or less gives the node itself, and
// running past the end gives null.
void* listnth(void* node, int n) {
  QueueNode* p = nodeof(node);
  for (int i = 0; i < n && p; ++i) p = p->next;
  return p;
}

int qunlink(QueueHead* queue, void* node) {
  QueueLock lock(queue, "qunlink");
  if (!lock || !node) return 0;
  QueueNode* prev = nullptr;
  // Nodes link forward only, so the walk carries prev along to have the link that must be patched.
  for (QueueNode* p = queue->first; p; prev = p, p = p->next) {
    if (p != node) continue;
    if (prev)
      prev->next = p->next;
    else
      queue->first = p->next;
    // Removing the only node sets last to null here, just as first became null above.
    if (queue->last == p) queue->last = prev;
    --queue->count;
    p->next = nullptr;
    markchanged(queue);
    return 1;
  }
  return 0;
}

// The node must not be in a queue already, because its single link is overwritten. No key is
// compared, so a push can break the order that qinsert and the priority searches rely on.
void qpush(QueueHead* queue, void* node) {
  QueueLock lock(queue, "qpush");
  if (!lock || !node) return;
  nodeof(node)->next = queue->first;
  queue->first = nodeof(node);
  if (!queue->last) queue->last = nodeof(node);
  ++queue->count;
  markchanged(queue);
}

void qbottom(QueueHead* queue, void* node) {
  QueueLock lock(queue, "qbottom");
  if (!lock || !node) return;
  nodeof(node)->next = nullptr;
  if (queue->last)
    queue->last->next = nodeof(node);
  else
    queue->first = nodeof(node);
  queue->last = nodeof(node);
  ++queue->count;
  markchanged(queue);
}

void* qpop(QueueHead* queue) {
  QueueLock lock(queue, "qpop");
  if (!lock || !queue->first) return nullptr;
  QueueNode* node = queue->first;
  queue->first = node->next;
  if (!queue->first) queue->last = nullptr;
  node->next = nullptr;
  --queue->count;
  markchanged(queue);
  return node;
}

// The new last node can be found only by walking from the front, so the cost grows with the
// length, unlike qpop.
void* qpoplast(QueueHead* queue) {
  QueueLock lock(queue, "qpoplast");
  if (!lock || !queue->last) return nullptr;
  QueueNode* node = queue->last;
  qunlink(queue, node);
  return node;
}

void qinsert(QueueHead* queue, void* node) {
  QueueLock lock(queue, "qinsert");
  if (!lock || !node) return;
  const QueueKey key = keyof(queue, node);
  QueueNode* prev = nullptr;
  QueueNode* p = queue->first;
  // The strict comparison puts a new node ahead of those with an equal key. Inserting another 20
  // into 10, 20, 30 places it at index 1, so qpop returns it before the older 20.
  while (p && keyof(queue, p) < key) {
    prev = p;
    p = p->next;
  }
  nodeof(node)->next = p;
  if (prev)
    prev->next = nodeof(node);
  else
    queue->first = nodeof(node);
  // No node follows the new one, so it is the tail; this also covers the empty queue.
  if (!p) queue->last = nodeof(node);
  ++queue->count;
  markchanged(queue);
}

int qremove(QueueHead* queue, void* node) {
  QueueLock lock(queue, "qremove");
  if (!lock) return 0;
  return qunlink(queue, node);
}

int qlength(QueueHead* queue) {
  QueueLock lock(queue, "qlength");
  return lock ? static_cast<int>(queue->count) : 0;
}

int qposition(QueueHead* queue, const void* node) {
  QueueLock lock(queue, "qposition");
  if (!lock || !node) return -1;
  const QueueKey key = keyof(queue, node);
  int position = 0;
  // The walk stops at the first larger key, so it needs ascending key order. Nodes with an equal
  // key are passed one by one until the address matches.
  for (QueueNode* p = queue->first; p && keyof(queue, p) <= key; p = p->next, ++position)
    if (p == node) return position;
  return -1;
}

// QUEUE_NOKEY also stands for an empty queue, so a real key should not take that value.
QueueKey qlowpriority(QueueHead* queue) {
  QueueLock lock(queue, "qlowpriority");
  if (!lock || !queue->first) return QUEUE_NOKEY;
  return keyof(queue, queue->first);
}

QueueKey qhighpriority(QueueHead* queue) {
  QueueLock lock(queue, "qhighpriority");
  if (!lock || !queue->first) return QUEUE_NOKEY;
  return keyof(queue, queue->first);
}

// The lock is gone once the node is returned. Hold qlock around the call and the use of the node
// if another thread might remove it.
void* qfind(QueueHead* queue, QueueTest test, uintptr_t key) {
  QueueLock lock(queue, "qfind");
  if (!lock || !test) return nullptr;
  for (QueueNode* p = queue->first; p; p = p->next)
    if (test(p, key)) return p;
  return nullptr;
}

void* qfindindex(QueueHead* queue, int index) {
  QueueLock lock(queue, "qfindindex");
  if (!lock || index < 0) return nullptr;
  return listnth(queue->first, index);
}

void* qfindpriority(QueueHead* queue, QueueKey key) {
  QueueLock lock(queue, "qfindpriority");
  if (!lock) return nullptr;
  QueueNode* p = queue->first;
  while (p && keyof(queue, p) < key) p = p->next;
  // The walk stopped at the first key not below the wanted one: with keys 10 and 30, a search for
  // 20 stops at 30 and gives null.
  return p && keyof(queue, p) == key ? p : nullptr;
}

void* qfetch(QueueHead* queue, QueueTest test, uintptr_t key) {
  QueueLock lock(queue, "qfetch");
  if (!lock) return nullptr;
  return fetched(queue, qfind(queue, test, key), "qfetch");
}

void* qfetchindex(QueueHead* queue, int index) {
  QueueLock lock(queue, "qfetchindex");
  if (!lock) return nullptr;
  return fetched(queue, qfindindex(queue, index), "qfetchindex");
}

void* qfetchpriority(QueueHead* queue, QueueKey key) {
  QueueLock lock(queue, "qfetchpriority");
  if (!lock) return nullptr;
  return fetched(queue, qfindpriority(queue, key), "qfetchpriority");
}

// Counts from the given node, so n = 0 removes that node and n = 1 the one after it. The node must
// belong to this queue.
void* qfetchnext(QueueHead* queue, void* node, int n) {
  QueueLock lock(queue, "qfetchnext");
  if (!lock || !node) return nullptr;
  return fetched(queue, listnth(node, n), "qfetchnext");
}

int qiterate(QueueHead* queue, QueueCallback callback, void* context) {
  QueueLock lock(queue, "qiterate");
  if (!lock || !callback) return 0;
  // The old flag is remembered and put back at the end, so a walk nested in another's callback
  // does not hide a change that the outer walk has yet to notice.
  const uint32_t remembered = queue->flags.fetch_and(~QUEUE_CHANGED) & QUEUE_CHANGED;
  int calls = 0;
  // The lock is left around each call, so the callback (or another thread) may change the queue; a change
  // ends the walk, so the next link is read only from a queue that stayed as it was.
  QueueNode* node = queue->first;
  while (node && !(queue->flags & QUEUE_CHANGED)) {
    LeaveCriticalSection(queue->section);
    int result = callback(node, context);
    EnterCriticalSection(queue->section);
    ++calls;
    if (result == 0) markchanged(queue);
    if (queue->flags & QUEUE_CHANGED) break;
    node = node->next;
  }
  // A change made during the last node's callback also counts as an early end. An empty queue
  // gives -1, as nothing ended the walk.
  const bool ended = (queue->flags & QUEUE_CHANGED) != 0;
  queue->flags.fetch_or(remembered);
  return ended ? calls : -1;
}

// Unlike qiterate, this keeps the lock during the callbacks, so other threads are shut out until
// the walk ends. The callback itself can still change the queue, which stops the walk.
int qsafeiterate(QueueHead* queue, QueueCallback callback, void* context) {
  QueueLock lock(queue, "qsafeiterate");
  if (!lock || !callback) return 0;
  const uint32_t remembered = queue->flags.fetch_and(~QUEUE_CHANGED) & QUEUE_CHANGED;
  int calls = 0;
  bool ended = false;
  for (QueueNode* node = queue->first; node;) {
    // Read before the callback, which may release the node or reuse its link.
    QueueNode* next = node->next;
    ++calls;
    if (callback(node, context) == 0 || (queue->flags & QUEUE_CHANGED)) {
      ended = true;
      break;
    }
    node = next;
  }
  queue->flags.fetch_or(remembered | (ended ? QUEUE_CHANGED : 0));
  return ended ? calls : -1;
}

// ---- pages --------------------------------------------------------------------------------------------------------

size_t systempagesize() {
  // Threads that race here at first use store the same value, so no lock is needed.
  static std::atomic<size_t> pagesize{0};
  size_t size = pagesize.load();
  if (!size) {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    size = info.dwPageSize ? info.dwPageSize : 4096;
    pagesize.store(size);
  }
  return size;
}

void* allocpages(size_t* size) {
  if (!size) return nullptr;
  const size_t page = systempagesize();
  // Rounds up to whole pages: with 4096-byte pages, 5000 becomes 8192. A request for 0 still gets
  // one page, and the caller reads the real size back through the pointer.
  size_t rounded = (*size + page - 1) / page * page;
  if (rounded == 0) rounded = page;
  *size = rounded;
  return VirtualAlloc(nullptr, rounded, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
}

void freepages(void* address) {
  // MEM_RELEASE requires a size of 0 and the exact address that VirtualAlloc returned.
  if (address) VirtualFree(address, 0, MEM_RELEASE);
}

// ---- ticks ----------------------------------------------------------------------------------------------------------

namespace {
std::atomic<uint32_t> deltaprevious{0};
std::atomic<uint32_t> deadline{0};
}  // namespace

// Unsigned subtraction stays right across a wrap: from 0xFFFFFFF0 to 0x10 is 32 ticks.
uint32_t tickselapsed(uint32_t start) { return gettick() - start; }

uint32_t ticksdelta() {
  uint32_t now = gettick();
  // The exchange reads and replaces the mark in one step, so two threads never count the same
  // stretch twice.
  return now - deltaprevious.exchange(now);
}

void settickdeadline(uint32_t ticks) { deadline = gettick() + ticks; }

// The signed difference copes with a wrap: at tick 0xFFFFFFFE a deadline of 5 gives -7, not yet
// reached. Deadlines must therefore lie less than 2^31 ticks ahead.
int tickdeadlinereached() { return static_cast<int32_t>(gettick() - deadline.load()) >= 0; }

// Only the timer thread advances the tick counter, so the timer must be running for a future
// deadline to arrive. System tasks keep being served meanwhile.
void waittickdeadline() {
  while (!tickdeadlinereached()) {
    runsystemtasks();
    timerwaitstep();
  }
}

void waitticks(uint32_t ticks) {
  const uint32_t start = gettick();
  while (gettick() - start < ticks) {
    runsystemtasks();
    timerwaitstep();
  }
}

void resetticks() {
  resettickcounter();
  // The marks go back to 0 with the counter; an old mark would make the next ticksdelta a huge
  // wrapped number.
  deltaprevious = 0;
  deadline = 0;
}
