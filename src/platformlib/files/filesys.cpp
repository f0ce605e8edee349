// The asynchronous file system: per-device worker threads over the library's file handles.
#include "platformlib/files/filesys.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "platformlib/bigfile/bigfile.h"
#include "platformlib/core/memclass.h"

namespace {

// Runs file operations in the background, with one worker thread per device that is started when
// the device is first used. A request takes an operation from a fixed pool, gets an id with the
// device in its low five bits and goes into that device's pending queue. The worker executes it
// and moves it to the completed list, where it stays until FILE_completeop settles what it owns
// and returns it to the pool. One lock per device covers the pending queue, the completed list and
// the running operation, so an id can be looked up at any stage after queueing. FILE_init must
// come first, and read-only opens that fail on disk are tried in the registered archives.
constexpr const char* kFile = R"(win\nfile.c)";

FileDevice* gDevices = nullptr;
size_t gDeviceBytes = 0;
FileOp* gPool = nullptr;
size_t gPoolBytes = 0;
int gOpCount = 0;
// Operations that are not in use.
QueueHead gFree{};
// Archives whose add operation has been completed; TryBig searches these.
QueueHead gBigs{};
std::atomic<int> gStop{0};
// Counts down from -1, which gives each new archive a negative id.
int32_t gNextBigId = -1;
std::mutex gStartLock;

enum class Where { None, Running, Pending, Completed };

// Orders by priority and then by serial number, so equal priorities keep the order in which they
// were allocated. Priority 2 with id 163 (serial 5, device 3) gives 2 * 16777216 + 5 = 33554437.
// The device bits are dropped because a queue holds one device only.
QueueKey OpKey(const void* node, uintptr_t) {
  const auto* op = static_cast<const FileOp*>(node);
  return (static_cast<QueueKey>(op->priority) << 24) | ((op->id >> 5) & 0xFFFFFF);
}

int MatchId(void* node, uintptr_t id) { return static_cast<FileOp*>(node)->id == id; }

int MatchBig(void* node, uintptr_t id) {
  // The id arrives widened from 32 unsigned bits, so -1 comes in as 4294967295. Narrowing it
  // before the signed cast turns it back into -1.
  return static_cast<BigFileRecord*>(node)->id == static_cast<int32_t>(static_cast<uint32_t>(id));
}

// Finds an operation by id; the caller holds the device's queue lock while it uses the result.
FileOp* Locate(FileDevice& d, uint32_t id, Where* where) {
  *where = Where::None;
  if (d.pending.section == nullptr || id == 0) return nullptr;
  // While it executes, an operation is in neither list and is reachable only through `current`.
  if (d.current != nullptr && d.current->id == id) {
    *where = Where::Running;
    return d.current;
  }
  if (auto* op = static_cast<FileOp*>(qfind(&d.pending, MatchId, id))) {
    *where = Where::Pending;
    return op;
  }
  if (auto* op = static_cast<FileOp*>(qfind(&d.completed, MatchId, id))) {
    *where = Where::Completed;
    return op;
  }
  return nullptr;
}

// Id 163 belongs to device 163 & 31 = 3. Returns null before FILE_init, for id 0 and for a device
// that was never started, whose queue section is still null.
FileDevice* DeviceOf(uint32_t id) {
  if (gDevices == nullptr || id == 0) return nullptr;
  FileDevice* d = &gDevices[id & 31];
  return d->pending.section == nullptr ? nullptr : d;
}

// Reads one field of an operation under its device's lock; `fallback` when the operation is unknown.
template <typename F>
auto Inspect(uint32_t id, F field, decltype(field(static_cast<FileOp*>(nullptr))) fallback) {
  FileDevice* d = DeviceOf(id);
  if (d == nullptr) return fallback;
  qlock(&d->pending);
  Where where;
  FileOp* op = Locate(*d, id, &where);
  // The field is copied while the lock is held; once it is released, the operation may be
  // completed and reused for another request.
  auto value = op != nullptr ? field(op) : fallback;
  qunlock(&d->pending);
  return value;
}

// A read-only open ignores the create and truncate bits. An open for writing passes no share
// flags, so it asks for the file exclusively.
uint32_t OpenFlagsFor(uint32_t openflags) {
  uint32_t flags = 0;
  if (openflags & FILEOPEN_READONLY) {
    flags = OPENF_READ | OPENF_SHAREREAD;
  } else {
    flags = OPENF_READ | OPENF_WRITE;
    if (openflags & FILEOPEN_CREATE) flags |= OPENF_CREATE;
    if (openflags & FILEOPEN_TRUNCATE) flags |= OPENF_TRUNCATE;
  }
  if (openflags & FILEOPEN_MAP) flags |= OPENF_MAP;
  if (openflags & FILEOPEN_NOBUFFER) flags |= OPENF_NOBUFFER;
  if (openflags & FILEOPEN_SEQUENTIAL) flags |= OPENF_SEQUENTIAL;
  return flags;
}

struct BigSearch {
  const char* name;
  int device;
  uint32_t flags;
  FileHandle handle;
};

// Returns 1 to go on to the next archive and 0 once a handle has been opened.
int TryBig(void* node, void* context) {
  auto* record = static_cast<BigFileRecord*>(node);
  auto* search = static_cast<BigSearch*>(context);
  uint32_t offset = 0, size = 0;
  AbortQuiet quiet;
  if (findbigentryn(record->mapped, record->size, search->name, 0, &offset, &size) == nullptr) return 1;
  // Subtracting avoids overflow: in an archive of 1000 bytes, offset 900 leaves 100, so a size of
  // 200 is refused. Adding instead would let a size near the 32-bit limit wrap round to a small
  // sum.
  if (offset > record->size || size > record->size - offset) return 1;
  // The handle reads straight from the archive's mapping, so the archive has to stay mapped for as
  // long as the handle is used.
  openmemoryhandle(record->mapped + offset, static_cast<int32_t>(size), search->device, 0, &search->handle);
  return search->handle == 0 ? 1 : 0;
}

// An error of 0 is replaced, so a failed operation never reports "no error".
void Fail(FileOp* op, DWORD error) {
  op->status = FILEOP_FAILED;
  op->error = error != 0 ? error : ERROR_INVALID_FUNCTION;
}

// Does the work of one operation on the worker thread, without holding the queue lock. It assumes
// success and lets Fail overwrite that. Results go back into the operation's own fields: `handle`,
// `param` or `count`.
void Execute(FileOp* op, int device) {
  op->status = FILEOP_DONE;
  op->error = 0;
  switch (op->kind) {
    case FILEOP_OPEN: {
      const char* name = static_cast<const char*>(op->pointer);
      if (openfile(name, OpenFlagsFor(op->param), 0, &op->handle)) break;
      // Fetched before the archive search, whose own calls could replace the error of the failed
      // open.
      DWORD error = GetLastError();
      // A file on disk takes precedence over one of the same name in an archive. Opens for writing
      // don't search, since archive entries are served through read-only memory handles.
      if (op->param & FILEOPEN_READONLY) {
        BigSearch search{name, device, OpenFlagsFor(op->param), 0};
        qsafeiterate(&gBigs, TryBig, &search);
        op->handle = search.handle;
        if (op->handle != 0) break;
      }
      Fail(op, error);
      break;
    }
    // The handle stays open here; FILE_completeop closes it.
    case FILEOP_CLOSE: break;
    case FILEOP_READ:
    case FILEOP_WRITE: {
      // Checked first because readfile and writefile return 0 for an unknown handle without
      // setting an error, which would look like a successful transfer of no bytes.
      if (!isfilehandle(op->handle)) {
        op->count = 0;
        Fail(op, ERROR_INVALID_HANDLE);
        break;
      }
      // A count of 0 can mean the end of the file or a failure, so the thread's last error
      // decides. Clearing it keeps an earlier error from being blamed on this transfer.
      SetLastError(0);
      seekfile(op->handle, static_cast<int32_t>(op->param));
      // `count` goes in as the bytes wanted and comes out as the bytes moved.
      op->count = op->kind == FILEOP_READ ? readfile(op->handle, op->pointer, op->count)
                                          : writefile(op->handle, op->pointer, op->count);
      if (DWORD error = GetLastError()) Fail(op, error);
      break;
    }
    case FILEOP_SIZE: {
      int32_t size = 0;
      if (!fileinfo(op->handle, nullptr, nullptr, &size, nullptr)) Fail(op, ERROR_INVALID_HANDLE);
      op->param = static_cast<uint32_t>(size);
      break;
    }
    case FILEOP_TRUNCATE:
      if (!truncatefile(op->handle, static_cast<int32_t>(op->param))) Fail(op, GetLastError());
      break;
    // The answer, 1 or 0, goes into `param`, and a missing file still counts as a successful
    // operation. Archives aren't searched.
    case FILEOP_EXISTS: {
      FileHandle h = 0;
      op->param = openfile(static_cast<const char*>(op->pointer), OPENF_READ | OPENF_SHAREREAD, 0, &h) ? 1 : 0;
      if (h != 0) closefile(h);
      break;
    }
    case FILEOP_DELETE:
      if (!DeleteFileA(static_cast<const char*>(op->pointer))) Fail(op, GetLastError());
      break;
    case FILEOP_NOP: break;
    case FILEOP_ADDBIG: {
      auto* record = static_cast<BigFileRecord*>(op->pointer);
      // On failure the record keeps whatever was opened so far, and FILE_completeop releases it
      // through FreeRecord.
      if (!openfile(record->name, OPENF_READ | OPENF_SHAREREAD | OPENF_MAP, 0, &record->handle)) {
        Fail(op, GetLastError());
        break;
      }
      int32_t size = 0;
      fileinfo(record->handle, nullptr, nullptr, &size, nullptr);
      record->mapped = static_cast<uint8_t*>(filemapaddress(record->handle));
      record->size = static_cast<uint32_t>(size);
      // Only a mapped, well-formed archive can serve lookups.
      AbortQuiet quiet;
      if (record->mapped == nullptr || typeofbigfilen(record->mapped, record->size) == 0) {
        Fail(op, ERROR_FILE_INVALID);
        break;
      }
      registerbigfile(record->mapped, record->size);
      break;
    }
    case FILEOP_REMOVEBIG: {
      // Takes the archive off the list now, so later searches no longer find it. The record is
      // handed on in `pointer` and freed at completion.
      auto* record = static_cast<BigFileRecord*>(qfetch(&gBigs, MatchBig, static_cast<uint32_t>(op->param)));
      op->pointer = record;
      if (record == nullptr) Fail(op, ERROR_INVALID_HANDLE);
      break;
    }
    default:
      ABORTCONTEXT(kFile, "FILE_devicethread");
      abortmessage("FILE_devicethread - UNKNOWN TYPE OF OPERATION %d.\n", op->kind);
      Fail(op, ERROR_INVALID_FUNCTION);
      break;
  }
}

// Worker loop of one device: takes an operation, executes it, files it as completed, then tells
// whoever waits.
void DeviceThread(void* argument) {
  int device = static_cast<int>(reinterpret_cast<intptr_t>(argument));
  FileDevice& d = gDevices[device];
  // Set before the signal, since FILE_startdevice tests this flag each time it wakes.
  d.running = 1;
  SetEvent(d.done);
  while (!gStop) {
    qlock(&d.pending);
    auto* op = static_cast<FileOp*>(qpop(&d.pending));
    // Operations with a priority number above the device level go back in the queue. At the usual
    // level of 255 all pass; while FILE_atomic holds level 10, those from 11 to 255 wait.
    if (op != nullptr && op->priority > d.level) {
      qpush(&d.pending, op);
      op = nullptr;
    }
    // Set under the same lock as the pop, so Locate never finds the operation missing between the
    // queue and `current`.
    d.current = op;
    qunlock(&d.pending);
    if (op == nullptr) {
      // A signal sent after the unlock but before this wait isn't lost, because the event stays
      // set until one wait consumes it.
      WaitForSingleObject(d.wake, INFINITE);
      continue;
    }
    // An operation cancelled before its turn is not executed, but it still passes to the completed
    // list so its owner can complete it.
    if (!(op->flags & FILEOPF_CANCELLED)) Execute(op, device);
    qlock(&d.pending);
    qbottom(&d.completed, op);
    d.current = nullptr;
    FileOpCallback callback = nullptr;
    // Copied while locked, as another thread may complete the operation and see it reused once the
    // lock is gone.
    uint32_t id = op->id, user = op->user;
    int status = (op->flags & FILEOPF_CANCELLED) ? FILEOP_CANCELLEDSTATE : op->status;
    if ((op->flags & FILEOPF_CALLBACK) && op->callback != nullptr) {
      callback = op->callback;
      op->flags |= FILEOPF_CALLED;
    }
    qunlock(&d.pending);
    // Called on the worker thread with the lock released, so the callback may itself query or
    // complete operations. It delays the device's next operation until it returns.
    if (callback != nullptr) callback(id, status, user);
    SetEvent(d.done);
  }
  d.running = 0;
}

// Skips fields that are still zero, so it also serves records whose open failed or never ran.
void FreeRecord(BigFileRecord* record) {
  if (record->handle != 0) closefile(record->handle);
  if (record->mapped != nullptr) unregisterbigfile(record->mapped);
  purgememadr(record);
}

bool OnMainThread() { return mainthread.threadid != 0 && mainthread.threadid == GetCurrentThreadId(); }

}  // namespace

// Returns 1 at once if already initialized, leaving the first sizes in force. `operations` limits
// how many can be outstanding at a time, and 0 or less gives 64.
int FILE_init(int handles, int operations) {
  if (gDevices != nullptr) return 1;
  if (operations <= 0) operations = 64;
  if (!initfiles(handles)) return 0;
  qinit(&gFree, nullptr, 0);
  qinit(&gBigs, nullptr, 0);
  gDeviceBytes = sizeof(FileDevice) * FILEDEVICES;
  gPoolBytes = sizeof(FileOp) * static_cast<size_t>(operations);
  auto* devices = static_cast<FileDevice*>(allocpages(&gDeviceBytes));
  gPool = static_cast<FileOp*>(allocpages(&gPoolBytes));
  if (devices == nullptr || gPool == nullptr) {
    if (devices) freepages(devices);
    if (gPool) freepages(gPool);
    gPool = nullptr;
    qfree(&gFree);
    qfree(&gBigs);
    return 0;
  }
  for (int i = 0; i < FILEDEVICES; ++i) new (&devices[i]) FileDevice();
  memset(gPool, 0, gPoolBytes);
  gOpCount = operations;
  for (int i = 0; i < gOpCount; ++i) qbottom(&gFree, &gPool[i]);
  gStop = 0;
  // Assigned after the pool is ready, since a non-null pointer is what the other functions take as
  // "initialized".
  gDevices = devices;
  addexitroutine(FILE_exit);
  return 1;
}

void FILE_exit() {
  if (gDevices == nullptr) return;
  while (auto* record = static_cast<BigFileRecord*>(qpop(&gBigs))) FreeRecord(record);
  gStop = 1;
  for (int i = 0; i < FILEDEVICES; ++i) {
    FileDevice& d = gDevices[i];
    if (d.pending.section == nullptr) continue;
    // Workers sleep without a timeout, so each is woken until it notices the stop flag. An
    // operation already under way finishes first.
    while (d.running) {
      SetEvent(d.wake);
      Sleep(1);
    }
    if (d.thread.handle != nullptr) {
      // `running` drops just before the thread function returns, so the thread itself is awaited
      // before its events and queues go.
      WaitForSingleObject(d.thread.handle, INFINITE);
      CloseHandle(d.thread.handle);
    }
    CloseHandle(d.wake);
    CloseHandle(d.done);
    qfree(&d.completed);
    qfree(&d.pending);
    freecriticalsection(d.section);
  }
  // Operations never completed still own their names and big-file records.
  for (int i = 0; i < gOpCount; ++i) {
    FileOp& op = gPool[i];
    // An id of 0 marks an operation that is back in the pool and owns nothing.
    if (op.id == 0) continue;
    if (op.flags & FILEOPF_OWNSNAME) freepages(op.pointer);
    if (op.kind == FILEOP_ADDBIG && op.pointer != nullptr) FreeRecord(static_cast<BigFileRecord*>(op.pointer));
  }
  qfree(&gFree);
  qfree(&gBigs);
  freepages(gPool);
  gPool = nullptr;
  gOpCount = 0;
  FileDevice* devices = gDevices;
  gDevices = nullptr;
  freepages(devices);
  gStop = 0;
}

// Does nothing if the device is already started, which a non-null queue section shows. The mutex
// keeps two first users from creating two workers.
void FILE_startdevice(int device) {
  if (gDevices == nullptr || device < 0 || device >= FILEDEVICES) return;
  std::lock_guard<std::mutex> guard(gStartLock);
  FileDevice& d = gDevices[device];
  if (d.pending.section != nullptr) return;
  qinit(&d.pending, OpKey, 0);
  qinitpeer(&d.completed, nullptr, 0, &d.pending);
  d.wake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  d.done = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  d.section = getcriticalsection();
  // Starting at 1 keeps the first id of device 0 from being 0, the value that means "no
  // operation".
  d.serial = 1;
  // The highest priority number, so nothing is held back.
  d.level = 255;
  // Everything the worker touches must exist by now, as it uses its queue and events immediately.
  if (!createthreadarg(DeviceThread, reinterpret_cast<void*>(static_cast<intptr_t>(device)), 0,
                       THREADLEVEL_NORMAL, &d.thread)) {
    ABORTCONTEXT(kFile, "FILE_startdevice");
    abortmessage("FILE_startdevice - FAILED TO START THREAD FOR FILE SYSTEM DEVICE.\n");
    return;
  }
  while (!d.running) WaitForSingleObject(d.done, 10);
}

// Returns a cleared operation with its id set but not yet queued. The caller fills in the rest and
// passes it to FILE_queueop, and until then the id can't be found by a lookup.
FileOp* FILE_allocateop(int kind, int priority, uint32_t user, int device) {
  if (gDevices == nullptr) {
    ABORTCONTEXT(kFile, "FILE_allocateop");
    abortmessage("FILE_allocateop - FILE SYSTEM NOT INITIALIZED, CALL FILE_init().\n");
    return nullptr;
  }
  if (priority < 0 || priority > 255) {
    ABORTCONTEXT(kFile, "FILE_allocateop");
    abortmessage("FILE_allocateop - INVALID PRIORITY (%d), MUST BE [0..255].\n", priority);
    return nullptr;
  }
  if (device < 0 || device >= FILEDEVICES) {
    ABORTCONTEXT(kFile, "FILE_allocateop");
    abortmessage("FILE_allocateop - INVALID DEVICE (%d), MUST BE [0..31].\n", device);
    return nullptr;
  }
  FILE_startdevice(device);
  auto* op = static_cast<FileOp*>(qpop(&gFree));
  if (op == nullptr) {
    ABORTCONTEXT(kFile, "FILE_allocateop");
    abortmessage("FILE_allocateop - NO FREE OPS LEFT TO ALLOCATE.\n");
    return nullptr;
  }
  memset(op, 0, sizeof *op);
  op->kind = static_cast<uint8_t>(kind);
  op->priority = static_cast<uint8_t>(priority);
  op->user = user;
  FileDevice& d = gDevices[device];
  qlock(&d.pending);
  // Serial 5 on device 3 gives 5 * 32 + 3 = 163. Serials wrap at 24 bits, matching the mask in
  // OpKey, and skip 0.
  op->id = (d.serial << 5) | static_cast<uint32_t>(device);
  d.serial = (d.serial + 1) & 0xFFFFFF;
  if (d.serial == 0) d.serial = 1;
  qunlock(&d.pending);
  return op;
}

// Copies the name because the worker reads it after the caller has returned. The flag makes
// FILE_completeop free the copy. If memory runs out `pointer` stays null, which QueueNamed checks.
void FILE_setopname(FileOp* op, const char* name) {
  if (name == nullptr) name = "";
  size_t size = strlen(name) + 1;
  void* copy = allocpages(&size);
  if (copy == nullptr) return;
  // The length is counted again from the name, not taken from `size`, which allocpages received by
  // address.
  memcpy(copy, name, strlen(name) + 1);
  op->pointer = copy;
  op->flags |= FILEOPF_OWNSNAME;
}

uint32_t FILE_queueop(FileOp* op) {
  FileDevice* d = op != nullptr ? DeviceOf(op->id) : nullptr;
  if (d == nullptr) {
    ABORTCONTEXT(kFile, "FILE_queueop");
    abortmessage("FILE_queueop - ATTEMPT TO QUEUE FILEOP ON NON-EXISTANT DEVICE.\n");
    return 0;
  }
  // Read before the insert; from then on the worker may finish the operation and a callback may
  // return it to the pool.
  uint32_t id = op->id;
  qinsert(&d->pending, op);
  SetEvent(d->wake);
  return id;
}

namespace {

uint32_t QueueNamed(int kind, const char* name, uint32_t param, int priority, uint32_t user) {
  FileOp* op = FILE_allocateop(kind, priority, user, filedevice(name));
  if (op == nullptr) return 0;
  FILE_setopname(op, name);
  // Without its name the operation can't run, so it goes back to the pool unqueued and the caller
  // gets 0, which is no valid id.
  if (op->pointer == nullptr) {
    qbottom(&gFree, op);
    op->id = 0;
    return 0;
  }
  op->param = param;
  return FILE_queueop(op);
}

// Sends the work to the device the handle was opened on, so one worker handles requests for that
// handle in turn. `pointer` is stored, not copied, so a buffer must stay valid until the operation
// has finished.
uint32_t QueueOnHandle(int kind, FileHandle handle, uint32_t param, void* pointer, uint32_t count, int priority,
                       uint32_t user) {
  FileOp* op = FILE_allocateop(kind, priority, user, filehandledevice(handle));
  if (op == nullptr) return 0;
  op->handle = handle;
  op->param = param;
  op->pointer = pointer;
  op->count = count;
  return FILE_queueop(op);
}

}  // namespace

// The open flags travel in `param`; once the operation is done, FILE_ophandle gives the handle.
uint32_t FILE_open(const char* name, uint32_t openflags, int priority, uint32_t user) {
  return QueueNamed(FILEOP_OPEN, name, openflags, priority, user);
}

// The handle remains usable until FILE_completeop is called for this id, which is what closes it.
uint32_t FILE_close(FileHandle handle, int priority, uint32_t user) {
  return QueueOnHandle(FILEOP_CLOSE, handle, 0, nullptr, 0, priority, user);
}

uint32_t FILE_read(FileHandle handle, int32_t position, void* buffer, uint32_t count, int priority, uint32_t user) {
  return QueueOnHandle(FILEOP_READ, handle, static_cast<uint32_t>(position), buffer, count, priority, user);
}

uint32_t FILE_write(FileHandle handle, int32_t position, const void* buffer, uint32_t count, int priority,
                    uint32_t user) {
  return QueueOnHandle(FILEOP_WRITE, handle, static_cast<uint32_t>(position), const_cast<void*>(buffer), count,
                       priority, user);
}

// The result is read with FILE_opparam, in the field that carries positions for other kinds.
uint32_t FILE_size(FileHandle handle, int priority, uint32_t user) {
  return QueueOnHandle(FILEOP_SIZE, handle, 0, nullptr, 0, priority, user);
}

uint32_t FILE_truncate(FileHandle handle, int32_t position, int priority, uint32_t user) {
  return QueueOnHandle(FILEOP_TRUNCATE, handle, static_cast<uint32_t>(position), nullptr, 0, priority, user);
}

uint32_t FILE_exists(const char* name, int priority, uint32_t user) {
  return QueueNamed(FILEOP_EXISTS, name, 0, priority, user);
}

uint32_t FILE_delete(const char* name, int priority, uint32_t user) {
  return QueueNamed(FILEOP_DELETE, name, 0, priority, user);
}

uint32_t FILE_nop(int device, int priority, uint32_t user) {
  FileOp* op = FILE_allocateop(FILEOP_NOP, priority, user, device);
  return op == nullptr ? 0 : FILE_queueop(op);
}

uint32_t FILE_addbig(const char* name, uint32_t memtype, int priority, uint32_t user) {
  if (name == nullptr) return 0;
  ABORTCONTEXT(kFile, "FILE_addbig");
  auto* record = static_cast<BigFileRecord*>(reservememadr(name, sizeof(BigFileRecord), memtype));
  if (record == nullptr) return 0;
  memset(record, 0, sizeof *record);
  record->id = gNextBigId--;
  record->device = filedevice(name);
  // Cuts a name that is too long for the field and still terminates it; the worker opens the file
  // by this copy.
  snprintf(record->name, sizeof record->name, "%s", name);
  FileOp* op = FILE_allocateop(FILEOP_ADDBIG, priority, user, record->device);
  if (op == nullptr) {
    // No operation owns the record yet, so it is released here. Once queued, it belongs to the
    // operation until completion.
    purgememadr(record);
    return 0;
  }
  op->pointer = record;
  return FILE_queueop(op);
}

// The lookup serves to find the archive's device. The worker searches again by id, since the
// archive may have been removed by the time the operation runs.
uint32_t FILE_removebig(int32_t bigid, int priority, uint32_t user) {
  auto* record = static_cast<BigFileRecord*>(qfind(&gBigs, MatchBig, static_cast<uint32_t>(bigid)));
  if (record == nullptr) return 0;
  FileOp* op = FILE_allocateop(FILEOP_REMOVEBIG, priority, user, record->device);
  if (op == nullptr) return 0;
  op->param = static_cast<uint32_t>(bigid);
  return FILE_queueop(op);
}

BigFileRecord* FILE_findbig(int32_t bigid) {
  if (gDevices == nullptr) return nullptr;
  return static_cast<BigFileRecord*>(qfind(&gBigs, MatchBig, static_cast<uint32_t>(bigid)));
}

int FILE_opstate(uint32_t id) {
  return Inspect(
      id, [](FileOp* op) { return (op->flags & FILEOPF_CANCELLED) ? FILEOP_CANCELLEDSTATE : static_cast<int>(op->status); },
      FILEOP_UNKNOWN);
}

// Blocks until the worker has finished the operation, then returns its state. The operation still
// has to be completed by the caller. An id that can't be found returns unknown at once.
int FILE_waitop(uint32_t id) {
  FileDevice* d = DeviceOf(id);
  if (d == nullptr || !d->running) return FILEOP_UNKNOWN;
  // Wait until the operation has reached the completed list, so that its owner may complete it next; a
  // cancelled operation reports its state only once the worker has passed it.
  for (;;) {
    qlock(&d->pending);
    Where where;
    Locate(*d, id, &where);
    qunlock(&d->pending);
    if (where == Where::None || where == Where::Completed) return FILE_opstate(id);
    // The main thread keeps the system tasks running while it waits and doesn't block on the
    // event.
    if (OnMainThread()) {
      runsystemtasks();
      Sleep(1);
    } else {
      // The event belongs to the device, not to one operation, and each signal releases a single
      // waiter. The timeout lets the others look again.
      WaitForSingleObject(d->done, 10);
    }
  }
}

uint32_t FILE_operror(uint32_t id) { return Inspect(id, [](FileOp* op) { return op->error; }, 0u); }

uint32_t FILE_opuserdata(uint32_t id) { return Inspect(id, [](FileOp* op) { return op->user; }, 0u); }

int FILE_opdevice(uint32_t id) { return Inspect(id, [](FileOp* op) { return static_cast<int>(op->id & 31); }, 0); }

FileHandle FILE_ophandle(uint32_t id) { return Inspect(id, [](FileOp* op) { return op->handle; }, 0); }

uint32_t FILE_opparam(uint32_t id) { return Inspect(id, [](FileOp* op) { return op->param; }, 0u); }

uint32_t FILE_opcount(uint32_t id) { return Inspect(id, [](FileOp* op) { return op->count; }, 0u); }

// If the operation is pending or running, the worker makes the call later; if it has already
// completed, the call is made here on the caller's thread. Both sides decide under the device
// lock, so a callback set just as the operation finishes isn't missed.
void FILE_callbackop(uint32_t id, FileOpCallback callback) {
  FileDevice* d = DeviceOf(id);
  FileOp* op = nullptr;
  Where where = Where::None;
  int status = 0;
  uint32_t user = 0;
  if (d != nullptr) {
    qlock(&d->pending);
    op = Locate(*d, id, &where);
    if (op != nullptr) {
      op->callback = callback;
      op->flags |= FILEOPF_CALLBACK;
      if (where == Where::Completed) {
        op->flags |= FILEOPF_CALLED;
        status = (op->flags & FILEOPF_CANCELLED) ? FILEOP_CANCELLEDSTATE : op->status;
        user = op->user;
      }
    }
    qunlock(&d->pending);
  }
  if (op == nullptr) {
    ABORTCONTEXT(kFile, "FILE_callbackop");
    abortmessage("FILE_callbackop - UNKNOWN FILEOP.\n");
    return;
  }
  if (where == Where::Completed && callback != nullptr) callback(id, status, user);
}

void FILE_setoppriority(uint32_t id, int priority) {
  FileDevice* d = DeviceOf(id);
  if (d == nullptr || priority < 0 || priority > 255) return;
  qlock(&d->pending);
  // The queue is ordered by a key that includes the priority, so the operation is taken out and
  // inserted again. Running and completed operations are left as they are.
  if (auto* op = static_cast<FileOp*>(qfetch(&d->pending, MatchId, id))) {
    op->priority = static_cast<uint8_t>(priority);
    qinsert(&d->pending, op);
  }
  qunlock(&d->pending);
  // The new priority may now pass the device level, so a sleeping worker has to look again.
  SetEvent(d->wake);
}

// Only marks the operation, which still travels to the completed list and must be completed by its
// owner. One that has already completed is left unchanged.
void FILE_cancelop(uint32_t id) {
  FileDevice* d = DeviceOf(id);
  if (d == nullptr) return;
  qlock(&d->pending);
  Where where;
  FileOp* op = Locate(*d, id, &where);
  bool isDelete = false;
  if (op != nullptr && where != Where::Completed) {
    isDelete = op->kind == FILEOP_DELETE;
    op->flags |= FILEOPF_CANCELLED;
    // Ends a running read after its current piece, so the bytes already delivered remain in the
    // buffer.
    if (where == Where::Running && (op->kind == FILEOP_READ || op->kind == FILEOP_WRITE)) stoptransfer(op->handle);
  }
  qunlock(&d->pending);
  if (isDelete) {
    ABORTCONTEXT(kFile, "FILE_cancelop");
    abortmessage("FILE_cancel - MAY NOT CANCEL DELETE OPERATION.\n");
  }
}

// Ends the life of an id: settles what the operation owns and returns it to the pool. It accepts
// only operations on the completed list, so wait for or observe completion first.
void FILE_completeop(uint32_t id) {
  FileDevice* d = DeviceOf(id);
  FileOp* op = nullptr;
  if (d != nullptr) {
    qlock(&d->pending);
    op = static_cast<FileOp*>(qfetch(&d->completed, MatchId, id));
    qunlock(&d->pending);
  }
  if (op == nullptr) {
    ABORTCONTEXT(kFile, "FILE_completeop");
    abortmessage("FILE_completeop - OPERATION NOT FOUND IN COMPLETED LIST.\n");
    return;
  }
  bool cancelled = (op->flags & FILEOPF_CANCELLED) != 0;
  switch (op->kind) {
    case FILEOP_OPEN:
      // The cancelled open may have succeeded before the worker saw the mark, and its handle would
      // otherwise stay open.
      if (cancelled && op->handle != 0) closefile(op->handle);
      break;
    case FILEOP_CLOSE: closefile(op->handle); break;
    case FILEOP_ADDBIG: {
      auto* record = static_cast<BigFileRecord*>(op->pointer);
      if (op->status == FILEOP_DONE && !cancelled) {
        // The archive becomes searchable only at this point, so opens that depend on it have to
        // run after the add is completed.
        qbottom(&gBigs, record);
      } else {
        FreeRecord(record);
      }
      // Ownership has moved to the archive list or ended, so the pointer must not be used again
      // below.
      op->pointer = nullptr;
      break;
    }
    case FILEOP_REMOVEBIG:
      if (op->pointer != nullptr) FreeRecord(static_cast<BigFileRecord*>(op->pointer));
      op->pointer = nullptr;
      break;
    default: break;
  }
  if (op->flags & FILEOPF_OWNSNAME) freepages(op->pointer);
  op->pointer = nullptr;
  op->flags = 0;
  // Cleared before the operation enters the pool, because FILE_exit treats any nonzero id as still
  // owning its data.
  op->id = 0;
  qbottom(&gFree, op);
}

// Calls `function` on the caller's thread while the device starts no operation with a priority
// number above `level`. An operation already running isn't interrupted. Returns the function's
// result, or 0 if the call is refused.
int FILE_atomic(int (*function)(int level, void* argument), int device, int level, void* argument) {
  if (gDevices == nullptr) {
    ABORTCONTEXT(kFile, "FILE_atomic");
    abortmessage("FILE_atomic - FILE SYSTEM NOT INITIALIZED, CALL FILE_init().\n");
    return 0;
  }
  if (device < 0 || device >= FILEDEVICES) {
    ABORTCONTEXT(kFile, "FILE_atomic");
    abortmessage("FILE_atomic - CALLED WITH ILLEGAL FILE DEVICE (%d).\n", device);
    return 0;
  }
  FILE_startdevice(device);
  FileDevice& d = gDevices[device];
  entercritical(d.section);
  // Nested calls may only tighten the level: inside a call at 10, a level of 5 is accepted and 20
  // is refused.
  if (static_cast<uint32_t>(level) > d.level) {
    int current = static_cast<int>(d.level);
    leavecritical(d.section);
    ABORTCONTEXT(kFile, "FILE_atomic");
    abortmessage("FILE_atomic - CALLED AT PRIORITY (%d) LOWER THAN CURRENT DEVICE PRIORITY (%d).\n", level, current);
    return 0;
  }
  uint32_t old = d.level;
  d.level = static_cast<uint32_t>(level);
  int result = function(level, argument);
  d.level = old;
  leavecritical(d.section);
  // The worker may have gone to sleep with only held-back operations in its queue, so it is woken
  // once the old level is restored.
  SetEvent(d.wake);
  return result;
}
