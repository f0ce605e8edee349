// Big files: the two archive forms, lookups by name and number, and the registered extents that let the
// address-only entry points check what they read.
#include "platformlib/bigfile/bigfile.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "platformlib/core/memclass.h"
#include "platformlib/bigfile/unpackfmt.h"

using namespace unpackfmt;

// Set by bigentryoffset, locatebigentryadr and bigentryadrnum on each call, and 0 after a miss. It
// is shared and unlocked, so read it before the next lookup.
uint32_t lastbigentrysize = 0;

namespace {

const char BIGFILE[] = R"(cmn\locatbig.c)";

// Created on first use, so big files can be registered even while other globals are still being
// constructed.
std::mutex& extentmutex() {
  static std::mutex m;
  return m;
}
// Start address to size. The order of the keys matters: registeredextent searches for the nearest
// start at or below an address.
std::map<uintptr_t, size_t>& extents() {
  static std::map<uintptr_t, size_t> m;
  return m;
}

// A big file as the lookups see it: its bytes and, when known, how many there are.
struct BigView {
  const uint8_t* p;
  size_t n;
  // When false, n is only the room left up to the top of the address space and proves nothing
  // about the data.
  bool known;
};

BigView viewof(const void* big) {
  const size_t n = registeredextent(big);
  if (n) return {static_cast<const uint8_t*>(big), n, true};
  return {static_cast<const uint8_t*>(big), static_cast<size_t>(UINTPTR_MAX - reinterpret_cast<uintptr_t>(big)),
          false};
}

int formof(const BigView& v) {
  if (!v.p) return 0;
  // The length is tested first, so a block too short for the mark is not read past its end.
  if (v.n >= 2 && v.p[0] == 0xC0 && v.p[1] == 0xFB) return 1;
  if (v.n >= 4 && std::memcmp(v.p, "BIGF", 4) == 0) return 2;
  return 0;
}

struct Directory {
  int form = 0;
  size_t first = 0;  // first entry
  size_t end = 0;    // directory end
};

// The directory's bounds; form 0 when the data is not a big file or its directory lies outside the data.
Directory directoryof(const BigView& v) {
  Directory d;
  const int form = formof(v);
  if (form == 1 && v.n >= 6) {
    // The stored 16-bit length leaves out the first 4 bytes: a value of 32 puts the directory end
    // at 36.
    d = {1, 6, size_t{be16(v.p + 2)} + 4};
  } else if (form == 2 && v.n >= 16) {
    // This form stores the end measured from the start of the file, so nothing is added.
    d = {2, 16, be32(v.p + 12)};
  } else {
    return {};
  }
  // Compares against the real size only when that is known; walk relies on this check to stay
  // inside the data.
  if (d.end > v.n) return {};
  return d;
}

struct Entry {
  // Points into the big file itself, so it is valid only as long as that memory is.
  const char* name;
  size_t namelength;
  uint32_t offset;
  uint32_t size;
  bool sound;  // the data lies inside the big file (always true when its extent is unknown)
};

// Walks the entries in directory order; `visit` returns true to stop. Entries end at the directory end or
// at the first one whose name is not terminated before it.
template <typename Visit>
void walk(const BigView& v, const Directory& d, Visit visit) {
  // Offset and size come before the name: two 24-bit numbers in form 1, two 32-bit numbers in form
  // 2.
  const size_t fields = d.form == 1 ? 6 : 8;
  size_t pos = d.first;
  // Testing pos < end first keeps the unsigned subtraction from wrapping; at least one byte must
  // remain for the name.
  while (pos < d.end && d.end - pos > fields) {
    const uint8_t* e = v.p + pos;
    const char* name = reinterpret_cast<const char*>(e + fields);
    const void* nul = std::memchr(name, 0, d.end - pos - fields);
    if (!nul) return;
    Entry entry;
    entry.name = name;
    entry.namelength = static_cast<size_t>(static_cast<const char*>(nul) - name);
    entry.offset = d.form == 1 ? be24(e) : be32(e);
    entry.size = d.form == 1 ? be24(e + 3) : be32(e + 4);
    // Written as a subtraction because offset + size could wrap in 32 bits. With 100 bytes, offset
    // 90 and size 20 fail, since only 10 remain.
    entry.sound = !v.known || (entry.offset <= v.n && entry.size <= v.n - entry.offset);
    if (visit(entry)) return;
    // Skips the fields, the name and its terminator: a 5-character name in form 1 takes 6 + 5 + 1
    // = 12 bytes.
    pos += fields + entry.namelength + 1;
  }
}

// Folds ASCII letters only, whatever the locale.
inline uint8_t lower(uint8_t c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// Both names must have at least n characters; findin compares the lengths beforehand.
bool sameName(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (lower(static_cast<uint8_t>(a[i])) != lower(static_cast<uint8_t>(b[i]))) return false;
  }
  return true;
}

// The quick filter on the first four characters, each ORed with 0x20 (never rejects a true match).
inline uint32_t quickkey(const char* s) {
  uint32_t k;
  // Copied bytewise because names in the directory are not aligned.
  std::memcpy(&k, s, 4);
  // Folds 'A' (0x41) onto 'a' (0x61), but also '@' onto '`', so a match here still needs sameName.
  return k | 0x20202020u;
}

// A name takes precedence over the number; with no name, a negative number finds nothing. Both
// outputs are zeroed first, so each kind of miss leaves them 0.
char* findin(const BigView& v, const char* name, int number, uint32_t* offset, uint32_t* size) {
  if (offset) *offset = 0;
  if (size) *size = 0;
  const Directory d = directoryof(v);
  if (!d.form) return nullptr;
  const Entry* found = nullptr;
  Entry hit;
  if (name) {
    const size_t wanted = std::strlen(name);
    const bool quick = wanted >= 4;
    const uint32_t key = quick ? quickkey(name) : 0;
    walk(v, d, [&](const Entry& e) {
      // The length test comes first so that quickkey can read four characters. An unsound entry is
      // passed over, and a later sound one of the same name can still match.
      if (e.namelength != wanted || !e.sound) return false;
      if (quick && quickkey(e.name) != key) return false;
      if (!sameName(e.name, name, wanted)) return false;
      // The entry handed in lives only for one step of walk, so it is copied.
      hit = e;
      found = &hit;
      return true;
    });
  } else if (number >= 0) {
    int index = 0;
    walk(v, d, [&](const Entry& e) {
      // Numbers start at 0 and count unsound entries too; asking for an unsound one is a miss, not
      // a move to the next.
      if (index++ != number) return false;
      if (e.sound) {
        hit = e;
        found = &hit;
      }
      return true;
    });
  }
  if (!found) return nullptr;
  if (offset) *offset = found->offset;
  if (size) *size = found->size;
  return const_cast<char*>(found->name);
}

void notfound(const char* name, int number) {
  // Without abortonerror a miss is silent and shows only in the caller's return value.
  if (!abortonerror) return;
  ABORTCONTEXT(BIGFILE, "locatebigentry");
  if (name) abortmessage("locatebigentry: ENTRY \"%s\" NOT FOUND\n", name);
  else abortmessage("locatebigentry: ENTRY #%d NOT FOUND\n", number);
}

}  // namespace

// ---- extents ----------------------------------------------------------------------------------------------------

void registerbigfile(const void* address, size_t size) {
  if (!address) return;
  std::lock_guard<std::mutex> lock(extentmutex());
  // Registering the same address again replaces its size; size 0 removes it.
  if (size) extents()[reinterpret_cast<uintptr_t>(address)] = size;
  else extents().erase(reinterpret_cast<uintptr_t>(address));
}

void unregisterbigfile(const void* address) {
  std::lock_guard<std::mutex> lock(extentmutex());
  extents().erase(reinterpret_cast<uintptr_t>(address));
}

size_t registeredextent(const void* address) {
  const auto a = reinterpret_cast<uintptr_t>(address);
  std::lock_guard<std::mutex> lock(extentmutex());
  auto& m = extents();
  // Finds the first block that starts after the address; the one before it is the only candidate
  // for containing it.
  auto it = m.upper_bound(a);
  if (it == m.begin()) return 0;
  --it;
  const uintptr_t end = it->first + it->second;
  // Gives the bytes left from the address, not the block's size: for a block at 1000 of 100 bytes,
  // 1040 gives 60 and 1100 gives 0. A big file inside a registered block is therefore bounded too.
  return a < end ? end - a : 0;
}

// ---- big files -------------------------------------------------------------------------------------------------

int typeofbigfilen(const void* big, size_t bigsize) {
  if (!big) {
    if (abortonerror) {
      ABORTCONTEXT(BIGFILE, "typeofbigfile");
      abortmessage("typeofbigfile - NO BIG FILE SET (NULL POINTER)\n");
    }
    return 0;
  }
  const BigView v{static_cast<const uint8_t*>(big), bigsize, true};
  const int form = formof(v);
  if (!form && abortonerror) {
    // The block's first bytes as text, cut at the first unprintable one.
    char text[9] = {};
    for (size_t i = 0; i < 8 && i < bigsize && v.p[i] >= 0x20 && v.p[i] < 0x7F; ++i) text[i] = static_cast<char>(v.p[i]);
    ABORTCONTEXT(BIGFILE, "typeofbigfile");
    abortmessage("typeofbigfile - FILE %s IS NOT A BIG FILE\n", text);
  }
  return form;
}

int typeofbigfile(const void* big) {
  // Handled before viewof so that a null pointer gets its own message.
  if (!big) return typeofbigfilen(nullptr, 0);
  return typeofbigfilen(big, viewof(big).n);
}

uint32_t bigdirectoryend(const void* big) {
  if (!big) return 0;
  // 0 also when the data is not a big file or its directory does not fit.
  return static_cast<uint32_t>(directoryof(viewof(big)).end);
}

uint32_t bigentrycount(const void* big) {
  if (!big) return 0;
  const BigView v = viewof(big);
  const Directory d = directoryof(v);
  // The count the header states; the entries are not walked, so visitbigentries may arrive at
  // another number.
  if (d.form == 1) return be16(v.p + 4);
  if (d.form == 2) return be32(v.p + 8);
  return 0;
}

char* findbigentryn(const void* big, size_t bigsize, const char* name, int number, uint32_t* offset,
                    uint32_t* size) {
  if (!big) {
    if (offset) *offset = 0;
    if (size) *size = 0;
    return nullptr;
  }
  // Uses the caller's size instead of the registered extent, and a miss is not reported.
  return findin(BigView{static_cast<const uint8_t*>(big), bigsize, true}, name, number, offset, size);
}

std::string bigfiledamage(const void* big, size_t bigsize) {
  const BigView v{static_cast<const uint8_t*>(big), bigsize, true};
  // Data that is no big file at all also gives an empty string, so that does not prove a sound big
  // file.
  if (!big || !formof(v)) return std::string();
  const Directory d = directoryof(v);
  if (!d.form) return "its directory runs past its end";
  std::string outside;
  walk(v, d, [&](const Entry& e) {
    if (e.sound) return false;
    // Only the first such entry is named, with at most 64 characters of its name.
    outside = "its entry " + std::string(e.name, std::min<size_t>(e.namelength, 64)) + " lies past its end";
    return true;
  });
  return outside;
}

int visitbigentries(const void* big, size_t bigsize,
                    const std::function<void(const char* name, uint32_t offset, uint32_t size)>& visit) {
  if (!big) return 0;
  const BigView v{static_cast<const uint8_t*>(big), bigsize, true};
  const Directory d = directoryof(v);
  if (!d.form) return 0;
  int count = 0;
  walk(v, d, [&](const Entry& e) {
    // The first entry outside the data ends the visit, so later ones are not seen even if sound;
    // the result counts those visited.
    if (!e.sound) return true;
    visit(e.name, e.offset, e.size);
    ++count;
    return false;
  });
  return count;
}

char* findbigentry(const void* big, const char* name, int number, uint32_t* offset, uint32_t* size) {
  // Passing null on still zeroes the outputs.
  if (!big) return findbigentryn(nullptr, 0, name, number, offset, size);
  return findin(viewof(big), name, number, offset, size);
}

// The same search as findbigentry, but a miss goes to notfound.
char* locatebigentry(const void* big, const char* name, int number, uint32_t* offset, uint32_t* size) {
  char* entry = findbigentry(big, name, number, offset, size);
  if (!entry) notfound(name, number);
  return entry;
}

uint32_t bigentryoffset(const void* big, const char* name) {
  uint32_t offset = 0, size = 0;
  // A null name is not looked up or reported; it gives offset 0 and size 0, like a miss.
  if (name) locatebigentry(big, name, 0, &offset, &size);
  lastbigentrysize = size;
  return offset;
}

void* locatebigentryadr(const void* big, const char* name) {
  uint32_t offset = 0, size = 0;
  const char* entry = name ? locatebigentry(big, name, 0, &offset, &size) : nullptr;
  lastbigentrysize = size;
  // Tests the entry, not the offset, to tell a hit from a miss.
  return entry ? const_cast<uint8_t*>(static_cast<const uint8_t*>(big) + offset) : nullptr;
}

void* bigentryadrnum(const void* big, int number) {
  uint32_t offset = 0, size = 0;
  const char* entry = locatebigentry(big, nullptr, number, &offset, &size);
  lastbigentrysize = size;
  return entry ? const_cast<uint8_t*>(static_cast<const uint8_t*>(big) + offset) : nullptr;
}

// Writes one pointer for each comma-separated name, so out needs room for the commas plus one:
// "a,b,c" fills three slots. Spaces are not trimmed.
void locatebigs(const void* big, const char* list, void** out) {
  if (!list || !out) return;
  const char* p = list;
  for (;;) {
    const char* comma = std::strchr(p, ',');
    const std::string name(p, comma ? static_cast<size_t>(comma - p) : std::strlen(p));
    uint32_t offset = 0;
    // Uses the lookup without a report, since a miss gets its own message below; its slot is null
    // and the list goes on.
    const char* entry = big ? findbigentry(big, name.c_str(), 0, &offset, nullptr) : nullptr;
    *out++ = entry ? const_cast<uint8_t*>(static_cast<const uint8_t*>(big) + offset) : nullptr;
    if (!entry && abortonerror) {
      ABORTCONTEXT(BIGFILE, "locatebigs");
      abortmessage("locatebigs - FILE NOT FOUND '%s'\n", name.c_str());
    }
    if (!comma) break;
    p = comma + 1;
  }
}

int bigentryname(const void* big, int number, char* buffer, size_t buffersize) {
  if (!buffer || buffersize == 0) return 0;
  buffer[0] = 0;
  const char* entry = big ? findbigentry(big, nullptr, number, nullptr, nullptr) : nullptr;
  if (!entry) return 0;
  // Cuts a long name to leave room for the terminator: with 8 bytes, "course.shp" becomes
  // "course.". The result is still 1.
  const size_t n = std::min(std::strlen(entry), buffersize - 1);
  std::memcpy(buffer, entry, n);
  buffer[n] = 0;
  return 1;
}

// No size is passed here, so the buffer must hold MAX_PATH bytes.
int bigentryname(const void* big, int number, char* buffer) { return bigentryname(big, number, buffer, MAX_PATH); }
