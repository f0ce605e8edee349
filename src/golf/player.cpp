/*
 * Owns the golfers of a round and replaces them as the game copies, clears or changes them. A
 * slot's kind (person or computer) is the class of its object, so changing the kind means making a
 * new golfer and copying the old one into it. ActiveGolferRecord is a bare pointer into these
 * slots: Reset and SetComputer move it along themselves, while CopyFrom leaves that to a call of
 * Refresh. The golfer files hold the record alone, not the state of play around it.
 */
#include "golf/player.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

#include "framework/core/filetrouble.h"
#include "framework/core/services.h"
#include "golf/golferfile.h"

// The place on the hole is copied even when the record copy fails, so the caller must look at the
// result. Fields not named here, such as hitCart, retries and drives, stay as they were.
int TPlayer::CopyFromPlayer(const TPlayer& other) {
  if (this == &other) return kRecordOk;
  const int result = CopyFrom(other);
  perHoleCounter = other.perHoleCounter;
  carriedWord1 = other.carriedWord1;
  carriedWord2 = other.carriedWord2;
  // A golfer carried into another game keeps its place on the hole and its machine.
  holedOut = other.holedOut;
  shootoffDone = other.shootoffDone;
  stance = other.stance;
  machineId = other.machineId;
  return result;
}

namespace {
// Null when memory runs out, so callers test the result before they use it.
std::unique_ptr<TPlayer> makePlayer(bool computer) {
  if (computer) return std::unique_ptr<TPlayer>(new (std::nothrow) TAIPlayer);
  return std::unique_ptr<TPlayer>(new (std::nothrow) TPlayer);
}
}  // namespace

TPlayerList::TPlayerList() {
  for (auto& s : slots_) s = makePlayer(false);
}

bool TPlayerList::valid() const {
  for (const auto& s : slots_)
    if (!s) return false;
  return true;
}

TPlayer* TPlayerList::GetPlayer(int slot) const {
  if (slot < 0 || slot >= kSlots) return nullptr;
  return slots_[slot].get();
}

int TPlayerList::SlotOf(const playerInfo_s* record) const {
  for (int i = 0; i < kSlots; ++i)
    if (record && slots_[i].get() == record) return i;
  return kSlots;
}

int TPlayerList::CopyFrom(const TPlayerList& other) {
  if (this == &other) return kRecordOk;
  std::unique_ptr<TPlayer> copies[kSlots];
  for (int i = 0; i < kSlots; ++i) {
    const TPlayer* src = other.slots_[i].get();
    // The copy takes the class of its source; an empty source slot gives a new person.
    copies[i] = makePlayer(src && src->IsComputer());
    if (!copies[i]) return kRecordNoMemory;
    if (src && copies[i]->CopyFromPlayer(*src) != kRecordOk) return kRecordNoMemory;
  }
  // Reached only when all the copies succeeded, which is what leaves this list unchanged on
  // failure. The old golfers are freed here.
  for (int i = 0; i < kSlots; ++i) slots_[i] = std::move(copies[i]);
  return kRecordOk;
}

void TPlayerList::Reset() {
  // The slot number is kept because the pointer itself goes stale once the golfers are replaced.
  const int active = SlotOf(ActiveGolferRecord);
  for (auto& s : slots_) {
    auto fresh = makePlayer(false);
    if (fresh) s = std::move(fresh);
    else if (s) s->Reset();
  }
  // The active golfer record never points at a golfer that is gone.
  if (active < kSlots) ActiveGolferRecord = slots_[active].get();
}

void TPlayerList::Refresh(int currentSlot) const {
  TPlayer* p = GetPlayer(currentSlot);
  ActiveGolferRecord = p ? p : GetPlayer(0);
}

int TPlayerList::SetComputer(int slot, bool computer) {
  TPlayer* old = GetPlayer(slot);
  if (!old) return kRecordNoTable;
  if (old->IsComputer() == computer) return kRecordOk;
  auto fresh = makePlayer(computer);
  if (!fresh || fresh->CopyFromPlayer(*old) != kRecordOk) return kRecordNoMemory;
  // The pointer must move before the next line frees the old golfer.
  if (ActiveGolferRecord == old) ActiveGolferRecord = fresh.get();
  slots_[slot] = std::move(fresh);
  return kRecordOk;
}

int TPlayerList::CountTakingPart() const {
  int n = 0;
  // A golfer with bits 0 and 6 both set counts here but not in CountActivePlayers.
  for (const auto& s : slots_) n += s && (s->flags & kGolferTakesPart) ? 1 : 0;
  return n;
}

int TPlayerList::CountActivePlayers() const {
  int n = 0;
  for (const auto& s : slots_) n += s && (s->flags & kGolferTakesPart) && !(s->flags & kGolferOut) ? 1 : 0;
  return n;
}

bool TPlayerList::HasNoActivePlayer() const { return CountActivePlayers() == 0; }

bool TPlayerList::IsFlag5ClearForAll() const {
  for (const auto& s : slots_)
    if (s && (s->flags & kGolferTakesPart) && (s->flags & kGolferFlag5)) return false;
  return true;
}

int TPlayerList::FindFreeSlot(int mode) const {
  int free[kSlots], n = 0;
  for (int i = 0; i < kSlots; ++i)
    if (slots_[i] && !(slots_[i]->flags & kGolferTakesPart)) free[n++] = i;
  if (n == 0) return -1;
  // With slots 1 and 3 free, n is 2; a draw of 5 gives index 1, so slot 3.
  if (mode == 1) return free[Svc().scene->Random15() % n];
  return free[0];
}

void TPlayerList::ReleaseAllTables() {
  for (auto& s : slots_) {
    if (!s) continue;
    s->statistics.reset();
    s->scores.reset();
  }
}

int TPlayerList::SaveGolferFiles(const std::string& folder) {
  int failures = 0;
  for (auto& s : slots_)
    if (s && (s->flags & kGolferTakesPart) && !(s->flags & kGolferNoFile)) {
      const int saved = SaveGolferFile(folder, *s);
      // The name may fill its field without a closing zero, so its length is bounded by the field.
      if (saved == kGolferFileDiskFull) TellDiskFull(std::string("Golfer ") + std::string(s->name, strnlen(s->name, sizeof s->name)));
      failures += saved == kGolferFileOk ? 0 : 1;
    }
  return failures;
}

int TPlayerList::ReloadGolferFiles(const std::string& folder) {
  int failures = 0;
  for (auto& s : slots_) {
    if (!s || !(s->flags & kGolferTakesPart) || (s->flags & kGolferNoFile)) continue;
    // Loading goes into a separate record, so a failed load leaves the golfer untouched.
    playerInfo_s loaded;
    char name[sizeof s->name];
    std::copy(std::begin(s->name), std::end(s->name), name);
    std::string why;
    const int result = LoadGolferFile(folder, name, loaded, &why);
    if (result != kGolferFileOk) {
      if (result == kGolferFileDamaged)
        NoteDamagedFile("The golfer file " + GolferFilePath(folder, name), why, "the golfer keeps what the game knew");
      ++failures;
      continue;
    }
    // The golfer keeps its place in the game.
    loaded.flags |= kGolferTakesPart;
    // This is the record's own copy: stance, holedOut and the rest of the state of play stay.
    s->CopyFrom(loaded);
  }
  return failures;
}
