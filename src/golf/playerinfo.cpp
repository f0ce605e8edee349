/*
 * Keeps a golfer's record consistent and moves it to and from files and streams. Transfer moves
 * the flags word first, and that word picks one of two layouts: a fixed run of fields, or tagged
 * fields closed by an end tag. The statistics and score tables are separate allocations, made
 * zeroed when first needed, so a record may lack either. Club and shot type depend on each other,
 * and SetClub and SetShotType each correct the other field. The level presets and the steps
 * through the bag build on the same fields.
 */
#include "golf/playerinfo.h"

#include <cstring>
#include <new>
#include <string>

#include "platformlib/core/byteorder.h"


// Not owned here, and null until a golfer is made active; the bag functions below fall back on it
// when given no record.
playerInfo_s* ActiveGolferRecord = nullptr;

namespace {

bool isReadMode(int mode) { return mode == SERIAL_READFILE || mode == SERIAL_GET; }

using Mover = golf_svc::FieldMover;

// Stored width of each tag's field.
constexpr uint16_t kTagBytes[] = {4, 12, 4, 16, 16, 8, 8, 108, 720, 4, 2, 1, 1, 1, 1, 1, 1, 1, 1,
                                  1, 4, 1, 1, 1, 1, 1, 4, 4, 168, 1, 4, 4, 4, 4, 4, 4, 4};
constexpr int kLastTag = 36;
// Tags 0 to 12 are written with the first of writeTagged's two modes and are the ones
// HasTaggedLead checks.
constexpr int kLastLeadingTag = 12;
static_assert(sizeof kTagBytes / sizeof kTagBytes[0] == kLastTag + 1);

// Stored names may fill the whole field; overwriting the last byte keeps later string reads inside
// it, at the cost of that character.
void terminateNames(playerInfoFields& f) {
  f.name[sizeof f.name - 1] = 0;
  f.secondName[sizeof f.secondName - 1] = 0;
}

struct LevelPreset {
  uint8_t option4, option2, option3, mulligan;
  uint32_t wordJ, viewBits;
  uint8_t windCondition, gustCondition, fairwayCondition, greenCondition, roughCondition, levelPreset;
};
// The row is the level, 0 to 3; level 4 has none. The last column is not the row number: rows 0 to
// 3 store 2, 1, 0 and 0.
constexpr LevelPreset kLevelPresets[4] = {
    {0, 1, 1, 1, 1, 0x1D000, 0, 0, 1, 1, 0, 2},
    {1, 1, 0, 1, 1, 0x1D000, 1, 0, 1, 1, 0, 1},
    {3, 2, 0, 0, 0, 0x11000, 1, 1, 1, 0, 1, 0},
    {3, 1, 0, 1, 1, 0x1D000, 1, 1, 1, 0, 1, 0},
};
constexpr uint32_t kLevelViewMask = 0x1F000;  // bits 12-16

}  // namespace

// The plain fields are assigned in one go and the tables duplicated, so the two records share
// nothing. If a table can't be made the whole record is cleared, so no golfer is left with half
// its data.
int playerInfo_s::CopyFrom(const playerInfo_s& other) {
  if (this == &other) return kRecordOk;
  static_cast<playerInfoFields&>(*this) = other;
  statistics.reset();
  scores.reset();
  if (other.statistics) statistics.reset(new (std::nothrow) PlayerStatsTable(*other.statistics));
  if (other.scores) scores.reset(new (std::nothrow) ScoreTable(*other.scores));
  if ((other.statistics && !statistics) || (other.scores && !scores)) {
    Reset();
    return kRecordNoMemory;
  }
  return kRecordOk;
}

void playerInfo_s::Reset() {
  static_cast<playerInfoFields&>(*this) = playerInfoFields{};
  statistics.reset();
  scores.reset();
}

// Null only when memory runs out. Reading a statistic through here also creates the table, which
// is why the getters are not const.
playerInfo_s::PlayerStatsTable* playerInfo_s::statTable() {
  if (!statistics) statistics.reset(new (std::nothrow) PlayerStatsTable{});
  return statistics.get();
}

playerInfo_s::ScoreTable* playerInfo_s::scoreTable() {
  if (!scores) scores.reset(new (std::nothrow) ScoreTable{});
  return scores.get();
}

// This layout has no tags, so the order of the calls is the format: moving, adding or dropping one
// makes stored records unreadable. Fields it lacks, such as clubs and gustCondition, are left
// alone by a read. On false the record may be partly filled.
bool playerInfo_s::transferFixed(int mode, SerialTarget* s) {
  Mover m(mode, s);
  const bool reading = m.reading();
  PlayerStatsTable zeroStats{};
  ScoreTable zeroScores{};
  // A missing table is written as zeros to keep the length fixed; a read needs real tables to
  // fill.
  PlayerStatsTable* st = reading ? statTable() : (statistics ? statistics.get() : &zeroStats);
  ScoreTable* sc = reading ? scoreTable() : (scores ? scores.get() : &zeroScores);
  if (!st || !sc) return false;
  // The club travels through a local so that a bad stored number never reaches the record.
  uint8_t club = currentClub;
  m.u32(model);
  m.u32s(tripleD, 3);
  m.u32(bag);
  m.bytes(name, sizeof name);
  m.bytes(secondName, sizeof secondName);
  m.u32s(firstPair, 2);
  m.u32s(secondPair, 2);
  m.u32s(st->data(), st->size());
  m.u32s(sc->data(), sc->size());
  m.u32(wordE);
  m.u16(wordF);
  m.u8(club);
  m.u8(level);
  m.u8(windCondition);
  m.u8(fairwayCondition);
  m.u8(greenCondition);
  m.u8(roughCondition);
  m.u8(levelPreset);
  m.u32(viewOptions);
  m.u8(option1);
  m.u8(option2);
  m.u8(mulligan);
  m.u8(option4);
  m.u8(option3);
  m.u32(wordG);
  m.u32(viewChoices);
  if (reading) {
    terminateNames(*this);
    // A club number past the putter is refused: the record keeps the club it had.
    if (club < kClubCount) SetClub(club);
  }
  return m.ok();
}

namespace {

// Moves the field of one tag (reading or writing, as the mover's mode says).
void moveTag(playerInfo_s& r, Mover& m, int tag, playerInfo_s::PlayerStatsTable* st, playerInfo_s::ScoreTable* sc) {
  // Reading and writing share this switch, so the two directions can't drift apart. A new tag
  // needs a case here, a width in kTagBytes and a higher kLastTag.
  switch (tag) {
    case 0: m.u32(r.model); break;
    case 1: m.u32s(r.tripleD, 3); break;
    case 2: m.u32(r.bag); break;
    case 3: m.bytes(r.name, sizeof r.name); break;
    case 4: m.bytes(r.secondName, sizeof r.secondName); break;
    case 5: m.u32s(r.firstPair, 2); break;
    case 6: m.u32s(r.secondPair, 2); break;
    case 7: m.u32s(st->data(), st->size()); break;
    case 8: m.u32s(sc->data(), sc->size()); break;
    case 9: m.u32(r.wordE); break;
    case 10: m.u16(r.wordF); break;
    case 11: m.u8(r.ballByte11); break;
    case 12: m.u8(r.ballByte12); break;
    case 13: m.u8(r.currentClub); break;
    case 14: m.u8(r.level); break;
    case 15: m.u8(r.windCondition); break;
    case 16: m.u8(r.fairwayCondition); break;
    case 17: m.u8(r.greenCondition); break;
    case 18: m.u8(r.roughCondition); break;
    case 19: m.u8(r.levelPreset); break;
    case 20: m.u32(r.viewOptions); break;
    case 21: m.u8(r.option1); break;
    case 22: m.u8(r.option2); break;
    case 23: m.u8(r.mulligan); break;
    case 24: m.u8(r.option4); break;
    case 25: m.u8(r.option3); break;
    case 26: m.u32(r.wordG); break;
    case 27: m.u32(r.viewChoices); break;
    case 28:
      // Percent and trajectory alternate club by club, eight bytes each.
      for (ClubSetting& c : r.clubs) {
        m.u32(c.percent);
        m.u32(c.trajectory);
      }
      break;
    case 29: m.u8(r.gustCondition); break;
    case 30: m.u32(r.wordI); break;
    case 31: m.u32(r.wordA); break;
    case 32: m.u32(r.wordK); break;
    case 33: m.u32(r.shotType); break;
    case 34: m.u32(r.wordJ); break;
    case 35: m.u32(r.wordL); break;
    case 36: {
      // The byte is stored as four. The local starts with the current value for a write; after a
      // read only the low eight bits are kept, so 0x0105 becomes 5.
      uint32_t wide = r.ballByte36;
      m.u32(wide);
      r.ballByte36 = static_cast<uint8_t>(wide);
      break;
    }
    default: break;
  }
}

}  // namespace

// Each field goes out as tag, size and data: tag 3 writes 3, then 16, then the 16 bytes of the
// name. Both movers work on the same target, so the two parts follow one another. Tables the
// golfer lacks are written as zeros.
bool playerInfo_s::writeTagged(int modeA, int modeB, SerialTarget* s) {
  PlayerStatsTable zeroStats{};
  ScoreTable zeroScores{};
  PlayerStatsTable* st = statistics ? statistics.get() : &zeroStats;
  ScoreTable* sc = scores ? scores.get() : &zeroScores;
  Mover a(modeA, s);
  Mover b(modeB, s);
  for (int tag = 0; tag <= kLastTag; ++tag) {
    Mover& m = tag <= kLastLeadingTag ? a : b;
    uint16_t t = static_cast<uint16_t>(tag), size = kTagBytes[tag];
    m.u16(t);
    m.u16(size);
    moveTag(*this, m, tag, st, sc);
    // Either mover may have failed, so both are asked before the next field.
    if (!a.ok() || !b.ok()) return false;
  }
  uint16_t end = kEndTag;
  // The end tag carries no size; readTagged stops straight after it.
  b.u16(end);
  return b.ok();
}

// Returns true even when the input stops early; `ended` tells a complete record from a cut one,
// and the callers that load a record check it. False means a table could not be made. Fields may
// come in any order, and those absent keep their value.
bool playerInfo_s::readTagged(int mode, SerialTarget* s, bool* ended) {
  const uint8_t clubBefore = currentClub;
  Mover m(mode, s);
  while (true) {
    uint16_t tag = 0, size = 0;
    m.u16(tag);
    if (!m.ok()) break;
    if (tag == kEndTag) {
      if (ended) *ended = true;
      break;
    }
    m.u16(size);
    if (!m.ok()) break;
    // A tag this code doesn't know is passed over by its stored size, so the fields after it can
    // still be read.
    if (tag > kLastTag) {
      m.skip(size);
      if (!m.ok()) break;
      continue;
    }
    // Tables are made just for their own tags; a record without tag 7 leaves the golfer without
    // statistics.
    PlayerStatsTable* st = tag == 7 ? statTable() : nullptr;
    ScoreTable* sc = tag == 8 ? scoreTable() : nullptr;
    if ((tag == 7 && !st) || (tag == 8 && !sc)) return false;
    // A known tag moves its own width, whatever size was stored.
    moveTag(*this, m, tag, st, sc);
    if (!m.ok()) break;
  }
  terminateNames(*this);
  // A refused club keeps the one before; either way the shot type is made to agree with the club (a putt
  // only with the putter), as a stored record may say otherwise.
  if (currentClub >= kClubCount) currentClub = clubBefore;
  SetClub(currentClub);
  return true;
}

// On a read the flags word has just been replaced, so the data itself chooses the layout. modeB
// matters only when writing the tagged form.
bool playerInfo_s::Transfer(int modeA, int modeB, SerialTarget* stream, bool* ended) {
  if (ended) *ended = false;
  Mover head(modeA, stream);
  head.u32(flags);
  if (!head.ok()) return false;
  if (!(flags & kGolferTaggedForm)) return transferFixed(modeA, stream);
  if (isReadMode(modeA)) return readTagged(modeA, stream, ended);
  return writeTagged(modeA, modeB, stream);
}

bool playerInfo_s::LoadFromFile(HANDLE f) {
  // Fields absent from the file must get their defaults, not the previous golfer's values.
  Reset();
  SerialTarget s = SerialTarget::OverFile(f);
  bool ended = false;
  // A tagged record cut before its end tag is damaged, however much of it was read.
  return Transfer(SERIAL_READFILE, SERIAL_READFILE, &s, &ended) && (ended || !(flags & kGolferTaggedForm));
}

bool playerInfo_s::SaveToFile(HANDLE f) {
  // The flag stays set on the record, so a later WriteToStream uses the tagged form too.
  flags |= kGolferTaggedForm;
  SerialTarget s = SerialTarget::OverFile(f);
  return Transfer(SERIAL_WRITEFILE, SERIAL_WRITEFILE, &s);
}

// Unlike SaveToFile this keeps whichever layout the flags already name.
bool playerInfo_s::WriteToStream(SerialTarget* stream) {
  return Transfer(SERIAL_PUT, SERIAL_PUT, stream);
}

bool playerInfo_s::ReadFromStream(SerialTarget* stream) {
  Reset();
  bool ended = false;
  return Transfer(SERIAL_GET, SERIAL_GET, stream, &ended) && (ended || !(flags & kGolferTaggedForm));
}

namespace {
// Text the game writes into a name: printable bytes, ended inside the field.
bool isText(const char* field, size_t size) {
  const size_t n = strnlen(field, size);
  if (n == size) return false;
  // The cast keeps bytes from 0x80 up acceptable: where char is signed they would be negative and
  // fail the test against 0x20.
  for (size_t i = 0; i < n; ++i)
    if (static_cast<unsigned char>(field[i]) < 0x20 || field[i] == 0x7F) return false;
  return true;
}
}  // namespace

// Gives the name of the first field that fails, or an empty string when all pass. Nothing is
// corrected, and a golfer without a score table skips the score checks.
std::string playerInfo_s::FieldOutOfRange(uint32_t mostStrokes) const {
  if (!isText(name, sizeof name)) return "name";
  if (!isText(secondName, sizeof secondName)) return "second name";
  if (level > 4) return "level";
  // The low four bits are the rule, 0 to 2; bits 4 and 5 are the mulligans left under rule 2. So
  // 0x32 passes, while 0x03 and 0x42 are refused.
  if ((mulligan & 0x0F) > 2 || (mulligan & 0xC0)) return "mulligan rule";
  if (currentClub >= kClubCount) return "club";
  if (shotType > kShotTypePutt) return "shot type";
  for (const ClubSetting& c : clubs)
    if (c.trajectory > 4) return "club trajectory";
  if (scores)
    for (int round = 0; round < kRounds; ++round)
      for (int hole = 0; hole < kHoles; ++hole) {
        // The marker shares the word with the strokes and must come off before comparing.
        const uint32_t strokes = (*scores)[static_cast<size_t>(round * kHoles + hole)] & ~kScoreMarker;
        const uint32_t putts = (*scores)[static_cast<size_t>(kRounds * kHoles + round * kHoles + hole)];
        if (strokes > mostStrokes) return "strokes of round " + std::to_string(round + 1) + ", hole " + std::to_string(hole + 1);
        // Putts are part of the strokes: 3 strokes with 4 putts is refused. Rounds and holes count
        // from 0 here and from 1 in the text.
        if (putts > strokes) return "putts of round " + std::to_string(round + 1) + ", hole " + std::to_string(hole + 1);
      }
  return {};
}

namespace {
bool scoreIndexValid(int round, int hole) { return round >= 0 && round < kRounds && hole >= 0 && hole < kHoles; }
size_t strokesIndex(int round, int hole) { return static_cast<size_t>(round * kHoles + hole); }
// The table holds the strokes of all the rounds first, then the putts in the same order.
size_t puttsIndex(int round, int hole) { return kRounds * kHoles + strokesIndex(round, hole); }
}  // namespace

// Either pointer may be null when that number isn't wanted. The strokes come back as stored, with
// the marker if it is set. A round or hole out of range gives kRecordNoTable.
int playerInfo_s::GetHoleScore(int round, int hole, uint32_t* strokes, uint32_t* putts) {
  if (!scoreIndexValid(round, hole)) return kRecordNoTable;
  ScoreTable* t = scoreTable();
  if (!t) return kRecordNoMemory;
  if (strokes) *strokes = (*t)[strokesIndex(round, hole)];
  if (putts) *putts = (*t)[puttsIndex(round, hole)];
  return kRecordOk;
}

// Replaces the whole strokes word, so a marker in it is lost unless the caller passes it again.
int playerInfo_s::SetHoleStrokes(int round, int hole, uint32_t strokes, uint32_t putts) {
  if (!scoreIndexValid(round, hole)) return kRecordNoTable;
  ScoreTable* t = scoreTable();
  if (!t) return kRecordNoMemory;
  (*t)[strokesIndex(round, hole)] = strokes;
  (*t)[puttsIndex(round, hole)] = putts;
  return kRecordOk;
}

// Negative amounts take strokes off through unsigned wraparound: -1 is added as 0xFFFFFFFF, which
// turns 5 into 4.
int playerInfo_s::AddHoleScore(int round, int hole, int32_t strokes, int32_t putts) {
  if (!scoreIndexValid(round, hole)) return kRecordNoTable;
  ScoreTable* t = scoreTable();
  if (!t) return kRecordNoMemory;
  (*t)[strokesIndex(round, hole)] += static_cast<uint32_t>(strokes);
  (*t)[puttsIndex(round, hole)] += static_cast<uint32_t>(putts);
  return kRecordOk;
}

// A 0 can also mean a bad index or no memory; the caller can't tell these from a real zero.
uint32_t playerInfo_s::GetStatistic(int index) {
  if (index < 0 || index >= kStatisticCount) return 0;
  PlayerStatsTable* t = statTable();
  return t ? (*t)[static_cast<size_t>(index)] : 0;
}

int playerInfo_s::SetStatistic(int index, uint32_t value) {
  if (index < 0 || index >= kStatisticCount) return kRecordNoTable;
  PlayerStatsTable* t = statTable();
  if (!t) return kRecordNoMemory;
  (*t)[static_cast<size_t>(index)] = value;
  return kRecordOk;
}

// A stored 0 stands for not set and reads as 100, so a cleared record plays its clubs at full
// percent.
uint32_t playerInfo_s::GetClubPercent(int club) const {
  if (club < 0 || club >= kClubCount) return 100;
  const uint32_t p = clubs[club].percent;
  return p == 0 ? 100 : p;
}

void playerInfo_s::SetClubPercent(int club, uint32_t percent) {
  if (club >= 0 && club < kClubCount) clubs[club].percent = percent;
}

int playerInfo_s::GetClubTrajectory(int club) const {
  if (club < 0 || club >= kClubCount) return 0;
  // Choices 0 to 4 map to these steps, so choice 2 gives -2 and choice 3 gives 1. A record read
  // from a file can hold a larger choice, which counts as 0.
  static constexpr int kSteps[5] = {0, -1, -2, 1, 2};
  const uint32_t choice = clubs[club].trajectory;
  return choice < 5 ? kSteps[choice] : 0;
}

void playerInfo_s::SetClubTrajectory(int club, uint32_t choice) {
  if (club >= 0 && club < kClubCount && choice < 5) clubs[club].trajectory = choice;
}

// Rule 2 hands out one mulligan for each nine by setting bits 4 and 5, giving 0x32. Setting rule 2
// again therefore restores used ones.
void playerInfo_s::SetMulliganRule(int rule) {
  mulligan = static_cast<uint8_t>((mulligan & 0xF0) | (rule & 0x0F));
  if ((rule & 0x0F) == 2) mulligan |= 0x30;
}

bool playerInfo_s::CanTakeMulligan(int hole) const {
  switch (GetMulliganRule()) {
    case 1: return true;
    // Holes count from 0: hole 8 still uses bit 4, hole 9 uses bit 5.
    case 2: return hole <= 8 ? (mulligan & 0x10) != 0 : (mulligan & 0x20) != 0;
    default: return false;
  }
}

// Only rule 2 uses mulligans up. From 0x32, one taken on hole 3 leaves 0x22: none for holes 0 to
// 8, one for the rest.
void playerInfo_s::UseMulligan(int hole) {
  if (GetMulliganRule() != 2) return;
  mulligan &= static_cast<uint8_t>(hole <= 8 ? ~0x10 : ~0x20);
}

// Keeps the rule that a putt goes with the putter and no other club. Leaving the putter sets shot
// type 0; between other clubs the type stays. A number out of range changes nothing.
void playerInfo_s::SetClub(int club) {
  if (club < 0 || club >= kClubCount) return;
  currentClub = static_cast<uint8_t>(club);
  if (club == kPutter && shotType != kShotTypePutt) shotType = kShotTypePutt;
  else if (club != kPutter && shotType == kShotTypePutt) shotType = 0;
}

// The same rule from the other side: a putt brings out the putter, and any other type swaps it for
// the next lower club in the bag.
void playerInfo_s::SetShotType(uint32_t type) {
  shotType = type;
  if (type == kShotTypePutt && currentClub != kPutter) currentClub = kPutter;
  else if (type != kShotTypePutt && currentClub == kPutter)
    currentClub = static_cast<uint8_t>(PrevClubInBag(this, kPutter));
}

void playerInfo_s::SetLevel(int newLevel) {
  if (newLevel < 0 || newLevel > 4) return;
  level = static_cast<uint8_t>(newLevel);
  // Level 4 has no preset: the number is stored and the settings stay as they are.
  if (newLevel == 4) return;
  const LevelPreset& p = kLevelPresets[newLevel];
  option4 = p.option4;
  option2 = p.option2;
  option3 = p.option3;
  mulligan = p.mulligan;
  wordJ = p.wordJ;
  // Only bits 12 to 16 are replaced: 0x2005 at level 1 becomes 0x1D005, at level 2 0x11005.
  viewOptions = (viewOptions & ~kLevelViewMask) | p.viewBits;
  levelPreset = p.levelPreset;
  // The course conditions change only when the game lets presets apply; the golfer's own options
  // above change regardless.
  if (GameAppliesLevelPresets()) {
    windCondition = p.windCondition;
    gustCondition = p.gustCondition;
    fairwayCondition = p.fairwayCondition;
    greenCondition = p.greenCondition;
    roughCondition = p.roughCondition;
  }
  // Must follow the preset, which sets option3 to 0 for levels 1 to 3.
  if (wordK != 0) option3 = 1;
}

void playerInfo_s::MakeDefaultGolfer(int slot, bool userGolfer) {
  // Reset clears the flags as well, so it has to come before they are set.
  Reset();
  flags |= kGolferTakesPart;
  if (userGolfer) flags |= kGolferFlag5;
  SetMulliganRule(userGolfer ? 1 : 0);
  // The preset writes the mulligan byte too, so it overrides the rule set just above.
  if (userGolfer || slot < 4) SetLevel(1);
  CarryStandardBag();
}

void playerInfo_s::CarryStandardBag() {
  // A bag that already holds clubs is left alone.
  if (bag == 0) bag = kStandardBag;
}

namespace {
// Bit n of the bag is club n, so a bag of 0x5 holds clubs 0 and 2. The callers have already
// limited the club to 0 up to the putter.
bool inBag(uint32_t bag, int club) { return (bag >> club) & 1u; }
}  // namespace

// Steps to the next higher club carried and stops at the putter instead of wrapping. If nothing
// higher is carried it takes the nearest lower one, and with no other club it returns the one
// given. With bag 0x5, club 0 leads to 2, and club 2 back to 0.
int NextClubInBag(const playerInfo_s* record, int club) {
  if (!record) record = ActiveGolferRecord;
  if (!record || club < 0 || club > kPutter) return club;
  if (club == kPutter) return club;
  for (int c = club + 1; c <= kPutter; ++c)
    if (inBag(record->bag, c)) return c;
  for (int c = club - 1; c >= 0; --c)
    if (inBag(record->bag, c)) return c;
  return club;
}

// The mirror of NextClubInBag: it looks lower first, then higher, and club 0 is the end stop.
int PrevClubInBag(const playerInfo_s* record, int club) {
  if (!record) record = ActiveGolferRecord;
  if (!record || club < 0 || club > kPutter) return club;
  if (club == 0) return club;
  for (int c = club - 1; c >= 0; --c)
    if (inBag(record->bag, c)) return c;
  for (int c = club + 1; c <= kPutter; ++c)
    if (inBag(record->bag, c)) return c;
  return club;
}

// Tests raw bytes without building a record: the tagged flag, then tags 0 to 12 in order, each
// with its exact width. This is stricter than readTagged, which takes tags in any order.
bool HasTaggedLead(const uint8_t* data, size_t size) {
  if (size < kTaggedLeadBytes) return false;
  const uint32_t flags = ReadLE32(data);
  if (!(flags & kGolferTaggedForm)) return false;
  size_t at = 4;
  for (int tag = 0; tag <= kLastLeadingTag; ++tag) {
    const uint16_t t = ReadLE16(data + at);
    const uint16_t n = ReadLE16(data + at + 2);
    // Leaving at the first mismatch means `at` advances only by widths from the table, never by a
    // size the data claims.
    if (t != tag || n != kTagBytes[tag]) return false;
    at += 4u + n;
  }
  // The walk ends at 4 bytes of flags, 13 headers of 4 and 904 bytes of fields: 960.
  return at == kTaggedLeadBytes;
}
