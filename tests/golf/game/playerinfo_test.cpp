/*
 * Checks how a golfer record is stored and the rules its methods apply. A sample record goes out
 * through writeToMemory in one of two byte layouts, chosen by the kGolferTaggedForm flag, and
 * comes back through readFromMemory; several tests patch or cut the bytes in between to see what
 * the reader tolerates. Other tests call the record's own methods for clubs, mulligans, levels and
 * score tables. The GolferFiles tests do the same through named files in a folder on an emulated
 * drive, including damaged files and an open archive. ActiveGolferRecord is global, so a test that
 * sets it has to clear it again.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "datapack/datapack.h"
#include "framework/core/bigfileio.h"
#include "framework/core/paths.h"
#include "golf/golferfile.h"
#include "golf/player.h"
#include "golf/playerinfo.h"
#include "winapi/testing.h"
#include "support/drive_fixture.h"

namespace {


// The flags leave kGolferTaggedForm out, so writeToMemory gives the fixed form until a test adds
// that bit.
playerInfo_s sampleGolfer() {
  playerInfo_s r;
  r.flags = kGolferTakesPart | kGolferFlag5;
  r.model = 17;
  std::strcpy(r.name, "Ada");
  std::strcpy(r.secondName, "Hill");
  r.wordA = 0xA1;
  r.firstPair[1] = 9;
  r.secondPair[0] = 77;
  r.tripleD[2] = 0xD3;
  r.ballByte11 = 4;
  r.ballByte12 = 5;
  r.ballByte36 = 6;
  // One bit per club, 0 to 20. Clearing bit 3 gives 0x1FFFF7, so a bag replaced by a full one
  // would show up.
  r.bag = 0x1FFFFF & ~(1u << 3);
  r.wordE = 0xE0E0;
  r.wordF = 0xF00F;
  r.option1 = 2;
  // The value SetMulliganRule(2) stores, as MulliganRules checks.
  r.mulligan = 0x32;
  r.currentClub = 5;
  r.level = 4;
  r.windCondition = 9;
  r.gustCondition = 8;
  r.roughCondition = 3;
  r.levelPreset = 1;
  r.viewOptions = 0x31D000;
  r.wordG = 0x6666;
  r.viewChoices = 0x7777;
  // The second number is a trajectory choice, not a step: choice 3 reads back as +1 through
  // GetClubTrajectory.
  r.clubs[4] = {90, 3};
  r.wordI = 11;
  r.wordJ = 12;
  r.wordK = 13;
  r.wordL = 14;
  r.shotType = 2;
  // Round and hole count from 0, so this is the last cell of the 5 by 18 table; a table copied or
  // read short would lose it. The marker bit shares the word with the stroke count and has to
  // survive too.
  r.SetHoleStrokes(4, 17, 5 | kScoreMarker, 2);
  r.SetStatistic(26, 1234);
  return r;
}

// Fields that both forms store.
void expectCommonFields(const playerInfo_s& a, const playerInfo_s& b) {
  // wordA, the ball bytes, gustCondition, the clubs, wordI to wordL and shotType are absent here
  // and are checked in TaggedFormRoundTrip. The flags are not compared because a file that is
  // loaded comes back with some of its bits changed.
  EXPECT_EQ(a.model, b.model);
  EXPECT_STREQ(a.name, b.name);
  EXPECT_STREQ(a.secondName, b.secondName);
  EXPECT_EQ(a.firstPair[1], b.firstPair[1]);
  EXPECT_EQ(a.secondPair[0], b.secondPair[0]);
  EXPECT_EQ(a.tripleD[2], b.tripleD[2]);
  EXPECT_EQ(a.bag, b.bag);
  EXPECT_EQ(a.wordE, b.wordE);
  EXPECT_EQ(a.wordF, b.wordF);
  EXPECT_EQ(a.option1, b.option1);
  EXPECT_EQ(a.mulligan, b.mulligan);
  EXPECT_EQ(a.currentClub, b.currentClub);
  EXPECT_EQ(a.level, b.level);
  EXPECT_EQ(a.windCondition, b.windCondition);
  EXPECT_EQ(a.roughCondition, b.roughCondition);
  EXPECT_EQ(a.levelPreset, b.levelPreset);
  EXPECT_EQ(a.viewOptions, b.viewOptions);
  EXPECT_EQ(a.wordG, b.wordG);
  EXPECT_EQ(a.viewChoices, b.viewChoices);
  // Guards the dereferences below. An ASSERT leaves only this helper, so the calling test carries
  // on after it fails.
  ASSERT_TRUE(a.scores && b.scores);
  // Compares the tables' contents; the pointers differ, since each record owns its own tables.
  EXPECT_EQ(*a.scores, *b.scores);
  ASSERT_TRUE(a.statistics && b.statistics);
  EXPECT_EQ(*a.statistics, *b.statistics);
}

// Writes the record into an oversized buffer, then trims it to the distance the cursor moved, so
// the vector's size is the exact stored length that tests compare with the record size constants.
std::vector<uint8_t> writeToMemory(playerInfo_s& r) {
  std::vector<uint8_t> buf(2048);
  SerialTarget s = SerialTarget::OverMemory(buf.data(), buf.size());
  EXPECT_TRUE(r.WriteToStream(&s));
  buf.resize(static_cast<size_t>(s.cursor - buf.data()));
  return buf;
}

// The vector's size is the end of the stream, so a test simulates a truncated record just by
// shrinking the vector.
bool readFromMemory(playerInfo_s& r, const std::vector<uint8_t>& bytes) {
  SerialTarget s = SerialTarget::OverMemory(bytes.data(), bytes.size());
  return r.ReadFromStream(&s);
}

// Reads a little-endian value: 00 D0 31 00 gives 0x31D000. The top byte is widened to unsigned
// first, because shifting a promoted int by 24 could reach its sign bit.
uint32_t u32At(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// Offset of tag t's record in a tagged image written by this program.
size_t tagOffset(const std::vector<uint8_t>& b, int tag) {
  // Records start after the 4-byte flags word. Each has a 2-byte tag, a 2-byte payload size and
  // the payload, so a 4-byte value moves the walk on by 8. The end tag is a bare 2 bytes, which
  // the loop condition stops at.
  size_t at = 4;
  while (at + 4 <= b.size()) {
    const int t = b[at] | (b[at + 1] << 8);
    if (t == tag) return at;
    at += 4 + (b[at + 2] | (b[at + 3] << 8));
  }
  // 0 can't be a real position, since the flags word lies there, so it means the tag was not
  // found.
  return 0;
}

// Checks absolute offsets as well as the round trip: a writer and reader that moved a field
// together would still agree with each other but no longer with existing files.
TEST(GolferRecord, FixedFormRoundTrip) {
  playerInfo_s r = sampleGolfer();
  const std::vector<uint8_t> bytes = writeToMemory(r);
  ASSERT_EQ(bytes.size(), kFixedRecordBytes);
  EXPECT_EQ(u32At(bytes, 4), 17u);
  EXPECT_EQ(u32At(bytes, 20), r.bag);
  // Four bytes, so the terminating zero is compared as well.
  EXPECT_EQ(std::memcmp(&bytes[24], "Ada", 4), 0);
  // The stroke table starts at 180 with 18 four-byte cells, or 72 bytes, per round. Round 4, hole
  // 17 is at 180 + 288 + 68 = 536. The putts table follows 360 bytes later, which puts the same
  // cell at 896.
  EXPECT_EQ(u32At(bytes, 180 + 4 * 72 + 17 * 4), 5u | kScoreMarker);
  EXPECT_EQ(u32At(bytes, 180 + 360 + 4 * 72 + 17 * 4), 2u);
  EXPECT_EQ(bytes[906], 5);
  EXPECT_EQ(u32At(bytes, 913), 0x31D000u);
  EXPECT_EQ(bytes[919], 0x32);
  EXPECT_EQ(u32At(bytes, 926), 0x7777u);
  playerInfo_s back;
  ASSERT_TRUE(readFromMemory(back, bytes));
  expectCommonFields(r, back);
  EXPECT_EQ(back.wordK, 0u);  // tagged-only fields keep their defaults
  EXPECT_EQ(back.wordI, 1u);
}

TEST(GolferRecord, TaggedFormRoundTrip) {
  playerInfo_s r = sampleGolfer();
  r.flags |= kGolferTaggedForm;
  const std::vector<uint8_t> bytes = writeToMemory(r);
  ASSERT_EQ(bytes.size(), kTaggedRecordBytes);
  // The end tag closes the image and has no size field behind it.
  EXPECT_EQ(bytes[bytes.size() - 2] | (bytes[bytes.size() - 1] << 8), kEndTag);
  EXPECT_TRUE(HasTaggedLead(bytes.data(), bytes.size()));
  const size_t t36 = tagOffset(bytes, 36);
  ASSERT_NE(t36, 0u);
  // Bytes 2 and 3 of a record are its payload size; the value itself begins at byte 4.
  EXPECT_EQ(bytes[t36 + 2] | (bytes[t36 + 3] << 8), 4);
  EXPECT_EQ(u32At(bytes, t36 + 4), 6u);        // the byte stored as a 4-byte value
  playerInfo_s back;
  ASSERT_TRUE(readFromMemory(back, bytes));
  expectCommonFields(r, back);
  EXPECT_EQ(back.wordA, 0xA1u);
  EXPECT_EQ(back.ballByte11, 4);
  EXPECT_EQ(back.ballByte12, 5);
  EXPECT_EQ(back.ballByte36, 6);
  EXPECT_EQ(back.gustCondition, 8);
  EXPECT_EQ(back.clubs[4].percent, 90u);
  EXPECT_EQ(back.GetClubTrajectory(4), 1);
  EXPECT_EQ(back.wordI, 11u);
  EXPECT_EQ(back.wordJ, 12u);
  EXPECT_EQ(back.wordK, 13u);
  EXPECT_EQ(back.wordL, 14u);
  EXPECT_EQ(back.shotType, 2u);
}

// A tagged image with an extra record inserted before tag `before`.
std::vector<uint8_t> withInserted(std::vector<uint8_t> bytes, int before, std::vector<uint8_t> record) {
  // The tag must be present. For a missing one tagOffset gives 0, and the record would land in
  // front of the flags word.
  const size_t at = tagOffset(bytes, before);
  bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), record.begin(), record.end());
  return bytes;
}

TEST(GolferRecord, UnknownTagIsSkipped) {
  playerInfo_s r = sampleGolfer();
  r.flags |= kGolferTaggedForm;
  const std::vector<uint8_t> plain = writeToMemory(r);
  // Tag 40 with a size of 6 and six payload bytes. The reader has to move on by the stored size;
  // reading resumed anywhere else would take payload bytes for the next tag.
  const std::vector<uint8_t> extra = withInserted(plain, 20, {40, 0, 6, 0, 0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x02});
  playerInfo_s a, b;
  ASSERT_TRUE(readFromMemory(a, plain));
  ASSERT_TRUE(readFromMemory(b, extra));
  expectCommonFields(a, b);
  EXPECT_EQ(a.wordL, b.wordL);
  // The same through a file (the skip seeks there).
  const std::string path = testing::TempDir() + "/unknown_tag.amt";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before CreateFileA opens it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(extra.data()),
                                              static_cast<std::streamsize>(extra.size()));
  // Lets the Windows path on T: reach the file just written in the host's temporary directory.
  winapi::testing::MapDrive('T', testing::TempDir());
  HANDLE f = CreateFileA("T:\\unknown_tag.amt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  playerInfo_s c;
  EXPECT_TRUE(c.LoadFromFile(f));
  CloseHandle(f);
  winapi::testing::Reset();
  expectCommonFields(a, c);
}

// A known tag is read with the size the program has for its field. If the stored 9 were believed,
// the reader would run over the records behind the club and lose the level.
TEST(GolferRecord, StoredSizeOfAKnownTagIsIgnored) {
  playerInfo_s r = sampleGolfer();
  r.flags |= kGolferTaggedForm;
  std::vector<uint8_t> bytes = writeToMemory(r);
  const size_t t13 = tagOffset(bytes, 13);
  bytes[t13 + 2] = 9;  // claims 9 bytes; the club is one byte
  playerInfo_s back;
  ASSERT_TRUE(readFromMemory(back, bytes));
  EXPECT_EQ(back.currentClub, 5);
  EXPECT_EQ(back.level, 4);
}

// Club 20 is the putter and the highest valid number. A stored club above it is dropped without
// failing the read, so the record keeps the club it had.
TEST(GolferRecord, ClubPastThePutterKeepsThePreviousClub) {
  playerInfo_s r = sampleGolfer();
  r.flags |= kGolferTaggedForm;
  std::vector<uint8_t> bytes = writeToMemory(r);
  bytes[tagOffset(bytes, 13) + 4] = 21;
  playerInfo_s target;
  // A starting club of its own lets the test tell a kept value from one that was read or reset.
  target.currentClub = 9;
  SerialTarget s = SerialTarget::OverMemory(bytes.data(), bytes.size());
  ASSERT_TRUE(target.Transfer(SERIAL_GET, SERIAL_GET, &s));
  EXPECT_EQ(target.currentClub, 9);
  // A stored putt stays a putt only with the putter in hand: with the 9 kept it is a full shot again, so the
  // record reads back the same when written and read once more.
  bytes[tagOffset(bytes, 33) + 4] = kShotTypePutt;
  playerInfo_s putt;
  putt.currentClub = 9;
  // The earlier read moved the cursor, so the stream is set up again from the first byte.
  s = SerialTarget::OverMemory(bytes.data(), bytes.size());
  ASSERT_TRUE(putt.Transfer(SERIAL_GET, SERIAL_GET, &s));
  EXPECT_EQ(putt.currentClub, 9);
  EXPECT_EQ(putt.shotType, 0u);
  // The fixed form refuses it too.
  playerInfo_s f = sampleGolfer();
  std::vector<uint8_t> fixed = writeToMemory(f);
  // Byte 906 holds the current club in the fixed form, as FixedFormRoundTrip checks.
  fixed[906] = 40;
  playerInfo_s fixedTarget;
  fixedTarget.currentClub = 3;
  s = SerialTarget::OverMemory(fixed.data(), fixed.size());
  ASSERT_TRUE(fixedTarget.Transfer(SERIAL_GET, SERIAL_GET, &s));
  EXPECT_EQ(fixedTarget.currentClub, 3);
}

TEST(GolferRecord, NamesAreTerminatedAndShortStreamsStop) {
  playerInfo_s r = sampleGolfer();
  r.flags |= kGolferTaggedForm;
  std::vector<uint8_t> bytes = writeToMemory(r);
  // Fills the whole 16-byte name and leaves no terminator. The reader must end the string itself,
  // which leaves 15 characters.
  std::memset(&bytes[tagOffset(bytes, 3) + 4], 'x', 16);
  // Cutting where tag 14 starts leaves tag 13, the club, as the last whole record. The club is
  // therefore read, while the level keeps its default of 0.
  bytes.resize(tagOffset(bytes, 14));  // ends after the club
  playerInfo_s back;
  EXPECT_FALSE(readFromMemory(back, bytes));  // no end tag: a damaged record
  // What was read is still held safely.
  EXPECT_EQ(std::strlen(back.name), 15u);
  EXPECT_EQ(back.currentClub, 5);
  EXPECT_EQ(back.level, 0);
  // A truncated fixed form is a failed read.
  playerInfo_s f = sampleGolfer();
  std::vector<uint8_t> fixed = writeToMemory(f);
  // 500 bytes end inside the stroke table, which runs from 180 to 540.
  fixed.resize(500);
  EXPECT_FALSE(readFromMemory(back, fixed));
}

// WriteToStream follows the record's flag, but SaveToFile writes the tagged form whatever form the
// golfer was read from. Starting from a fixed image makes sure that the flag is clear before
// saving.
TEST(GolferRecord, SaveAlwaysWritesTheTaggedForm) {
  playerInfo_s r = sampleGolfer();
  const std::vector<uint8_t> fixed = writeToMemory(r);
  playerInfo_s loaded;
  ASSERT_TRUE(readFromMemory(loaded, fixed));
  EXPECT_FALSE(loaded.flags & kGolferTaggedForm);
  const std::string path = testing::TempDir() + "/save_tagged.amt";
  winapi::testing::MapDrive('T', testing::TempDir());
  HANDLE f = CreateFileA("T:\\save_tagged.amt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(loaded.SaveToFile(f));
  CloseHandle(f);
  winapi::testing::Reset();
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses round the first iterator keep this from being parsed as a function
  // declaration.
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), kTaggedRecordBytes);
  EXPECT_TRUE(u32At(bytes, 0) & kGolferTaggedForm);
  EXPECT_TRUE(HasTaggedLead(bytes.data(), bytes.size()));
}

// Rule 0 gives no mulligans, rule 1 any number, and rule 2 one for each nine. Holes count from 0,
// so 8 ends the front nine and 9 starts the back nine.
TEST(GolferRecord, MulliganRules) {
  struct Case { int rule; int hole; bool spentFront; bool expect; };
  const Case cases[] = {{0, 0, false, false}, {1, 3, true, true}, {1, 12, true, true}, {2, 0, false, true},
                        {2, 8, false, true},  {2, 8, true, false}, {2, 9, true, true},  {2, 17, false, true}};
  for (const Case& c : cases) {
    playerInfo_s r;
    r.SetMulliganRule(c.rule);
    // Hole 4 is on the front nine. Under rule 2 this refuses hole 8 but leaves hole 9 open; under
    // rule 1 it changes nothing.
    if (c.spentFront) r.UseMulligan(4);
    EXPECT_EQ(r.CanTakeMulligan(c.hole), c.expect) << c.rule << " " << c.hole;
  }
  playerInfo_s r;
  r.SetMulliganRule(2);
  EXPECT_EQ(r.mulligan, 0x32);
  // Spending the back nine's mulligan must leave both the front nine's and the rule itself as they
  // were.
  r.UseMulligan(9);
  EXPECT_FALSE(r.CanTakeMulligan(17));
  EXPECT_TRUE(r.CanTakeMulligan(0));
  EXPECT_EQ(r.GetMulliganRule(), 2);
}

TEST(GolferRecord, NextAndPreviousClub) {
  playerInfo_s r;
  r.bag = 0;
  // With an empty bag there is nothing to step to, so both searches return the club they were
  // given.
  for (int k : {0, 7, 20}) {
    EXPECT_EQ(NextClubInBag(&r, k), k);
    EXPECT_EQ(PrevClubInBag(&r, k), k);
  }
  r.bag = (1u << 2) | (1u << 9) | (1u << 20);
  struct Case { int from, next, prev; };
  // The ends are not symmetric. From 2 there is no lower club and the previous one turns up to 9,
  // but from 0 it stays at 0. At the putter, 20, the next club is 20 itself.
  const Case cases[] = {{2, 9, 9}, {5, 9, 2}, {9, 20, 2}, {20, 20, 9}, {0, 2, 0}, {19, 20, 9}};
  for (const Case& c : cases) {
    EXPECT_EQ(NextClubInBag(&r, c.from), c.next) << c.from;
    EXPECT_EQ(PrevClubInBag(&r, c.from), c.prev) << c.from;
  }
  r.bag = 1u << 4;  // only club 4: from above it the next club steps down to it
  EXPECT_EQ(NextClubInBag(&r, 10), 4);
  // A null record makes the search use ActiveGolferRecord instead.
  ActiveGolferRecord = &r;
  EXPECT_EQ(PrevClubInBag(nullptr, 10), 4);
  // The global points at a local record, so it has to be cleared before the test returns.
  ActiveGolferRecord = nullptr;
}

// Setting either the club or the shot type adjusts the other, so that the putter, 20, and the
// putt, type 7, occur only together.
TEST(GolferRecord, PutterAndPuttShotTypeGoTogether) {
  playerInfo_s r;
  r.bag = (1u << 3) | (1u << 8) | (1u << 20);
  r.SetClub(20);
  EXPECT_EQ(r.shotType, 7u);
  r.SetClub(3);
  EXPECT_EQ(r.shotType, 0u);
  r.SetShotType(7);
  EXPECT_EQ(r.currentClub, 20);
  // Leaving the putt with the putter in hand has to pick another club. It becomes 8, the nearest
  // one below the putter in this bag, and not the 3 that was held before.
  r.SetShotType(1);
  EXPECT_EQ(r.currentClub, 8);
}

TEST(GolferRecord, LevelPresets) {
  playerInfo_s r;
  // Bits set beforehand show that the preset adds its own to the view options: 0x300FFF becomes
  // 0x311FFF.
  r.viewOptions = 0x300000 | 0xFFF;
  r.windCondition = 7;
  r.SetLevel(2);
  EXPECT_EQ(r.level, 2);
  EXPECT_EQ(r.option4, 3);
  EXPECT_EQ(r.option2, 2);
  EXPECT_EQ(r.option3, 0);
  EXPECT_EQ(r.mulligan, 0);
  EXPECT_EQ(r.wordJ, 0u);
  EXPECT_EQ(r.levelPreset, 0);
  EXPECT_EQ(r.viewOptions, 0x300000u | 0xFFF | 0x11000);
  EXPECT_EQ(r.windCondition, 7);  // no game: the further bytes keep their values
  r.wordK = 1;
  r.SetLevel(0);
  EXPECT_EQ(r.option3, 1);
  EXPECT_EQ(r.levelPreset, 2);
  // Level 4 brings no preset for this option, so a value set by hand has to survive the call.
  r.option4 = 9;
  r.SetLevel(4);
  EXPECT_EQ(r.level, 4);
  EXPECT_EQ(r.option4, 9);
}

TEST(GolferRecord, DefaultGolfers) {
  struct Case {
    int slot;
    bool user;
    uint32_t flags;
    uint8_t level;
    int mulliganRule;
  };
  // The level preset comes last: Amateur also arms mulligans for a computer golfer of the first four slots.
  for (const Case& c : {Case{0, true, kGolferTakesPart | kGolferFlag5, 1, 1}, Case{2, false, kGolferTakesPart, 1, 1},
                        Case{5, false, kGolferTakesPart, 0, 0}, Case{7, true, kGolferTakesPart | kGolferFlag5, 1, 1}}) {
    playerInfo_s r;
    // The record is made dirty first, with a name, flags and a score, so the checks below prove
    // that MakeDefaultGolfer clears them.
    std::snprintf(r.name, sizeof r.name, "Old");
    r.flags = kGolferOut | kGolferNoFile;
    r.SetHoleStrokes(0, 0, 5, 2);
    r.MakeDefaultGolfer(c.slot, c.user);
    EXPECT_EQ(r.flags, c.flags) << c.slot;
    EXPECT_EQ(r.level, c.level) << c.slot;
    EXPECT_EQ(r.GetMulliganRule(), c.mulliganRule) << c.slot;
    EXPECT_EQ(r.name[0], 0);
    // Starts at 9 so that a call that wrote nothing would not pass for a cleared score. The putts
    // are not wanted, and null is accepted for them.
    uint32_t strokes = 9;
    r.GetHoleScore(0, 0, &strokes, nullptr);
    EXPECT_EQ(strokes, 0u);
  }
}

TEST(GolferRecord, TablesAndDeepCopies) {
  playerInfo_s r;
  uint32_t strokes = 1, putts = 1;
  EXPECT_EQ(r.GetHoleScore(0, 0, &strokes, &putts), kRecordOk);  // allocated cleared
  EXPECT_EQ(strokes, 0u);
  EXPECT_EQ(r.AddHoleScore(2, 3, 4, 1), kRecordOk);
  // Scores add up over calls: 4 + 1 strokes and 1 + 1 putts give 5 and 2.
  EXPECT_EQ(r.AddHoleScore(2, 3, 1, 1), kRecordOk);
  EXPECT_EQ(r.GetHoleScore(2, 3, &strokes, &putts), kRecordOk);
  EXPECT_EQ(strokes, 5u);
  EXPECT_EQ(putts, 2u);
  // Rounds run from 0 to 4 and holes from 0 to 17. One past either end is reported as
  // kRecordNoTable and does not reach the table.
  EXPECT_EQ(r.SetHoleStrokes(5, 0, 1, 1), kRecordNoTable);
  EXPECT_EQ(r.GetHoleScore(0, 18, &strokes, &putts), kRecordNoTable);
  EXPECT_EQ(r.GetStatistic(27), 0u);
  // A copy gets tables of its own, so writing 9 into it must leave the 5 in the original.
  playerInfo_s copy(r);
  copy.SetHoleStrokes(2, 3, 9, 9);
  r.GetHoleScore(2, 3, &strokes, nullptr);
  EXPECT_EQ(strokes, 5u);
  EXPECT_NE(copy.scores.get(), r.scores.get());
  EXPECT_EQ(r.GetClubPercent(0), 100u);
  r.SetClubPercent(0, 80);
  EXPECT_EQ(r.GetClubPercent(0), 80u);
  // The choice is an index and not the step itself: choices 1 and 2 lower the trajectory, 3 and 4
  // raise it.
  const int steps[5] = {0, -1, -2, 1, 2};
  for (uint32_t choice = 0; choice < 5; ++choice) {
    r.SetClubTrajectory(1, choice);
    EXPECT_EQ(r.GetClubTrajectory(1), steps[choice]);
  }
}

// The golfer folder is C:\Golfers of the program; `host` is where its files are.
class GolferFiles : public DriveTest {
 protected:
  // The base class has to run first, because root_ is needed for the host path.
  void SetUp() override {
    DriveTest::SetUp();
    host = root_ + "/c/Golfers";
    std::filesystem::create_directories(host);
  }
  std::string folder = "C:\\Golfers", host;
};

TEST_F(GolferFiles, NamesStayInsideTheFolder) {
  // Covers an empty name, dot names, both separators, a drive colon and a control character. Each
  // gives an empty path, which callers treat as a refusal.
  const char* bad[] = {"", "..", ".", "../evil", "a/b", "a\\b", "c:x", "tab\there"};
  for (const char* n : bad) EXPECT_EQ(GolferFilePath(folder, n), "") << n;
  // As long as a name field but with no zero in it; the check must stop at the field's end and
  // refuse the name.
  char unterminated[16];
  std::memset(unterminated, 'a', sizeof unterminated);
  EXPECT_EQ(GolferFilePath(folder, unterminated), "");
  EXPECT_EQ(GolferFilePath(folder, "Ada Hill"), "C:\\Golfers\\Ada Hill.amt");
  EXPECT_EQ(GolferFilePath("C:\\Golfers\\", "Ada"), "C:\\Golfers\\Ada.amt");
  playerInfo_s r = sampleGolfer();
  std::strcpy(r.name, "../x");
  EXPECT_EQ(SaveGolferFile(folder, r), kGolferFileBadName);
  // From the golfer folder, ../x would have ended up one level higher, at this path.
  EXPECT_FALSE(HostExists("c/x.amt"));
}

// A file written at a game's end, while the golfer was still out of it (a tournament's cut, a shoot-off, a machine
// that left): the golfer read back is in play again; everything else it was stays, and the game that wrote it still
// has it out.
TEST_F(GolferFiles, AGolferReadBackIsNoLongerOutOfTheGameThatWroteIt) {
  for (uint32_t state : {kGolferOut, kGolferOut | kGolferFlag9, kGolferGone}) {
    SCOPED_TRACE(state);
    playerInfo_s r = sampleGolfer();
    r.flags |= kGolferNetGolfer | state;
    ASSERT_EQ(SaveGolferFile(folder, r), kGolferFileOk);
    // Saving must not put the golfer back into the running game, so the caller's kGolferOut stays
    // as it was.
    EXPECT_EQ(r.flags & kGolferOut, state & kGolferOut);
    playerInfo_s back;
    ASSERT_EQ(LoadGolferFile(folder, "Ada", back), kGolferFileOk);
    // Reading adds the tagged form and drops the three out-of-game bits; the others,
    // kGolferNetGolfer included, come back unchanged.
    EXPECT_EQ(back.flags, (r.flags | kGolferTaggedForm) & ~(kGolferOut | kGolferFlag9 | kGolferGone));
  }
}

// A golfer whose clubs were never chosen reads back with the bag it plays with; a chosen bag stays as it was.
TEST_F(GolferFiles, AnEmptyBagReadsBackAsTheStandardBag) {
  // 0x10000F is clubs 0 to 3 and the putter, a small bag that must not be mistaken for an unchosen
  // one.
  const struct {
    uint32_t stored, read;
  } cases[] = {{0, kStandardBag}, {0x10000F, 0x10000F}, {kStandardBag, kStandardBag}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    playerInfo_s r = sampleGolfer();
    r.bag = c.stored;
    ASSERT_EQ(SaveGolferFile(folder, r), kGolferFileOk);
    playerInfo_s back;
    ASSERT_EQ(LoadGolferFile(folder, "Ada", back), kGolferFileOk);
    EXPECT_EQ(back.bag, c.read);
  }
}

// Golfer files are loose files of their folder: one is read from the disk even where the open archive has an entry
// of its name, and an entry being read from the archive meanwhile reads on (a network peer's golfer is looked up on
// the sockets' thread while the main thread reads its archives).
TEST_F(GolferFiles, AGolferFileIsReadFromItsFolderAndLeavesTheOpenArchiveAlone) {
  const playerInfo_s r = sampleGolfer();
  // Saving can change the record's flags, so a copy is saved and r stays constant for the
  // comparison.
  playerInfo_s saved = r;
  ASSERT_EQ(SaveGolferFile(folder, saved), kGolferFileOk);
  const std::string notAGolfer = "not a golfer", entry = "0123456789";
  // The archive's Ada.amt is plain text, so a load that took the entry instead of the loose file
  // would fail.
  const datapack::Bytes big = datapack::writebigfile(
      2, {{"Ada.amt", datapack::Bytes(notAGolfer.begin(), notAGolfer.end())},
          {"a.dat", datapack::Bytes(entry.begin(), entry.end())}});
  HostFile("c/Golfers/a.big", std::string(big.begin(), big.end()));
  PathRecord record{};
  std::snprintf(record.label, sizeof record.label, "HARDDISK");
  std::snprintf(record.drive, sizeof record.drive, "c:");
  PathSetDirectory(&record, "|Golfers");
  ASSERT_EQ(BigFileOpenArchive(&record, "a.big", nullptr), 0);
  HANDLE h = BigFileOpenEntry(&record, "a.dat");
  ASSERT_EQ(h, kArchiveEntryHandle);
  char head[4] = {}, rest[6] = {};
  // Reads 0123 and stops in the middle of the entry. The golfer is loaded at that point, and the
  // later read must go on with 456789.
  ASSERT_EQ(BigFileRead(h, head, sizeof head), 0);
  playerInfo_s back;
  EXPECT_EQ(LoadGolferFile(folder, "Ada", back), kGolferFileOk);
  expectCommonFields(r, back);
  EXPECT_EQ(BigFileRead(h, rest, sizeof rest), 0);
  EXPECT_EQ(std::string(rest, sizeof rest), "456789");
  BigFileClose(h);
  BigFileCloseArchive();
}

TEST_F(GolferFiles, SaveLoadAndUpdate) {
  playerInfo_s r = sampleGolfer();
  r.flags |= kGolferFlag9;
  ASSERT_EQ(SaveGolferFile(folder, r), kGolferFileOk);
  // Saving clears this flag in the caller's record too, not just in the file.
  EXPECT_FALSE(r.flags & kGolferFlag9);
  playerInfo_s back;
  ASSERT_EQ(LoadGolferFile(folder, "Ada", back), kGolferFileOk);
  expectCommonFields(r, back);
  EXPECT_EQ(LoadGolferFile(folder, "Nobody", back), kGolferFileCannotOpen);

  // The update rewrites the later tags and keeps the stored lead.
  playerInfo_s changed = sampleGolfer();
  changed.wordL = 999;
  changed.model = 3;
  ASSERT_EQ(UpdateGolferFile(folder, changed), kGolferFileOk);
  ASSERT_EQ(LoadGolferFile(folder, "Ada", back), kGolferFileOk);
  EXPECT_EQ(back.wordL, 999u);
  EXPECT_EQ(back.model, 17u);
  // Nothing but the golfer's file is left in the folder.
  size_t names = 0;
  // Counts the regular files, so a working file left behind by saving or updating would make it 2.
  for (const auto& e : std::filesystem::directory_iterator(host)) names += e.is_regular_file();
  EXPECT_EQ(names, 1u);
}

TEST_F(GolferFiles, AFileCutAnywhereIsDamagedAndTheGameKeepsTheLastGoodOne) {
  playerInfo_s r = sampleGolfer();
  ASSERT_EQ(SaveGolferFile(folder, r), kGolferFileOk);
  const std::string whole = HostRead("c/Golfers/Ada.amt");
  TPlayerList players;
  TPlayer* inGame = players.GetPlayer(0);
  ASSERT_NE(inGame, nullptr);
  ASSERT_EQ(inGame->CopyFrom(r), kRecordOk);
  inGame->flags |= kGolferTakesPart;
  // Tries every length from an empty file to one byte short, so even a file that lacks just the
  // last byte of its end tag must be refused.
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    HostFile("c/Golfers/Ada.amt", whole.substr(0, cut));
    playerInfo_s back;
    ASSERT_NE(LoadGolferFile(folder, "Ada", back), kGolferFileOk) << "cut at " << cut;
  }
  // The loop leaves the file one byte short. The reload therefore can't use it, and the golfer in
  // play keeps the record copied in above.
  EXPECT_EQ(players.ReloadGolferFiles(folder), 1);
  EXPECT_STREQ(inGame->name, "Ada");
  expectCommonFields(r, *inGame);
}

// Noise read as a record of the fixed form (which any 930 bytes fill) is refused by its fields, with the reason; a
// record saved by the game is not.
TEST_F(GolferFiles, AFileWhoseFieldsTheGameNeverWritesIsDamaged) {
  // A fixed seed gives the same noise on every run, so a failure can be repeated. The unsigned
  // arithmetic wraps by definition.
  uint32_t x = 7;
  const auto noise = [&](size_t n) {
    std::string bytes(n, '\0');
    for (char& c : bytes) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
    bytes[0] = 1, bytes[1] = bytes[2] = bytes[3] = 0;  // the fixed form
    return bytes;
  };
  int refused = 0;
  for (int i = 0; i < 50; ++i) {
    HostFile("c/Golfers/Noise.amt", noise(1279));
    playerInfo_s back;
    std::string why;
    // Counts a file only if it was refused as damaged and the reason names a field out of range.
    refused += LoadGolferFile(folder, "Noise", back, &why) == kGolferFileDamaged && why.find("out of range") != std::string::npos;
  }
  EXPECT_EQ(refused, 50);
  playerInfo_s r = sampleGolfer();
  // A golfer file doesn't say in which mode a score was made, so 99 strokes must be accepted here,
  // although a saved four-ball game refuses 60.
  r.SetHoleStrokes(4, 17, 99, 3);  // practice has no stroke limit
  ASSERT_EQ(SaveGolferFile(folder, r), kGolferFileOk);
  playerInfo_s back;
  EXPECT_EQ(LoadGolferFile(folder, "Ada", back), kGolferFileOk);
}

// An update keeps the stored lead and rewrites the later tags. The fixed form has no tags to find,
// so the file is refused and must stay the same byte for byte.
TEST_F(GolferFiles, UpdateRefusesAFixedFormFile) {
  playerInfo_s r = sampleGolfer();
  const std::vector<uint8_t> fixed = writeToMemory(r);
  const std::string path = host + "/Ada.amt";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(fixed.data()),
                                              static_cast<std::streamsize>(fixed.size()));
  EXPECT_EQ(UpdateGolferFile(folder, r), kGolferFileDamaged);
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(after, fixed);
}

}  // namespace
