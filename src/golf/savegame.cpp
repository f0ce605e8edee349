// The game's state as it is saved to a file or sent to the other machines of a network game.
#include <cstdio>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <new>
#include <vector>

#include "framework/core/bigfileio.h"
#include "framework/core/errors.h"
#include "framework/core/paths.h"
#include "golf/aigolfer.h"
#include "golf/game.h"


namespace {

constexpr size_t kMaxText = 255;
// Strokes on a hole where the stroke limit holds: the limit and the penalties after it stay well below this.
constexpr uint32_t kMostStrokes = 24;

std::string g_refusal;

bool refuse(const std::string& why) {
  g_refusal = why;
  return false;
}

// The game's own numbers as the game writes them; the reason, or "" when all are in range.
std::string blockOutOfRange(const GameStateBlock& b) {
  if (b.lead < 1 || b.lead > kRounds) return "number of rounds";
  if (b.firstHole >= kHoles || b.holeCount < 1 || b.holeCount > kHoles) return "holes of the round";
  if (b.round >= kRounds || b.hole >= kHoles) return "hole in play";
  if (b.teeSet > 3) return "tees";
  return {};
}

// The game's fields, with texts of at most 255 bytes.
class Io : public golf_svc::FieldMover {
 public:
  using FieldMover::FieldMover;
  void text(std::string& t) { FieldMover::text(t, kMaxText); }
};

void moveState(Io& io, GameStateBlock& b) {
  for (uint16_t* w : {&b.lead, &b.firstHole, &b.holeCount, &b.word3, &b.teeSet, &b.round, &b.hole, &b.currentPlayer})
    io.u16(*w);
  io.u32(b.word8);
  for (auto& order : b.playOrder)
    for (uint16_t& o : order) io.u16(o);
  for (uint32_t& w : b.rest) io.u32(w);
}

struct Scalars {
  uint32_t roundRunning, gameOver, ending, networked, localPlayer, holeWord, secondWord, options, word40;
  uint32_t counters[4];
  std::string courseName, gameName;
};

void moveScalars(Io& io, Scalars& v) {
  for (uint32_t* w : {&v.roundRunning, &v.gameOver, &v.ending, &v.networked, &v.localPlayer, &v.holeWord,
                      &v.secondWord, &v.options, &v.word40})
    io.u32(*w);
  for (uint32_t& c : v.counters) io.u32(c);
  io.text(v.courseName);
  io.text(v.gameName);
}

// After the game's own state a saved game may carry where the balls lay on the hole in play (older files end
// before it): a mark, the round and hole, and for each slot whether its ball is held (1, 2 when holed out) and where.
// After that, the hole's seed (files before it end there): a mark and the seed.
constexpr uint32_t kBallsMark = 0x534C4142;  // "BALS"
constexpr uint32_t kSeedMark = 0x44454553;   // "SEED"
constexpr size_t kBallsBytes = 4 + 2 + 2 + 4 * 13;
constexpr size_t kSeedBytes = 4 + 4;

// The golfers who have played from the tee of the hole in play: their balls lie where the last shot left them.
void writeHeldBalls(const TGame& g, std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> tail(kBallsBytes + kSeedBytes);
  SerialTarget s = SerialTarget::OverMemory(tail.data(), tail.size());
  Io io(SERIAL_PUT, &s);
  uint32_t mark = kBallsMark;
  uint16_t round = g.state.round, hole = g.state.hole;
  io.u32(mark);
  io.u16(round);
  io.u16(hole);
  for (int slot = 0; slot < TPlayerList::kSlots; ++slot) {
    TPlayer* p = g.players ? g.players->GetPlayer(slot) : nullptr;
    uint32_t strokes = 0;
    const bool played = p && p->GetHoleScore(round, hole, &strokes, nullptr) == kRecordOk && (strokes & ~kScoreMarker) != 0;
    uint8_t placed = played ? (p->holedOut ? 2 : 1) : 0;
    Vector3 at = played ? p->ball.position : Vector3{};
    uint32_t x = 0, y = 0, z = 0;
    std::memcpy(&x, &at.x, 4), std::memcpy(&y, &at.y, 4), std::memcpy(&z, &at.z, 4);
    io.u8(placed);
    io.u32(x), io.u32(y), io.u32(z);
  }
  uint32_t seedMark = kSeedMark, seed = g.view ? g.view->seed : 0;
  io.u32(seedMark);
  io.u32(seed);
  if (io.ok()) bytes.insert(bytes.end(), tail.begin(), tail.end());
}

// Reads the held balls when the bytes left are theirs; anything else is left alone.
void readHeldBalls(SerialTarget* stream, TGame& g) {
  if (stream->file || !stream->cursor || static_cast<size_t>(stream->end - stream->cursor) < kBallsBytes) return;
  Io io(SERIAL_GET, stream);
  uint32_t mark = 0;
  io.u32(mark);
  if (!io.ok() || mark != kBallsMark) return;
  TGame::HeldBalls held;
  io.u16(held.round);
  io.u16(held.hole);
  for (int slot = 0; slot < TPlayerList::kSlots; ++slot) {
    uint8_t placed = 0;
    uint32_t c[3] = {};
    io.u8(placed);
    io.u32s(c, 3);
    float v[3];
    std::memcpy(v, c, sizeof v);
    // A damaged position keeps the ball on the tee.
    const bool sound = std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
    held.placed[slot] = sound && (placed == 1 || placed == 2) ? placed : 0;
    held.at[slot] = Vector3{v[0], v[1], v[2]};
  }
  if (!io.ok() || held.round != g.state.round || held.hole != g.state.hole) return;
  if (static_cast<size_t>(stream->end - stream->cursor) >= kSeedBytes) {
    uint32_t seedMark = 0, seed = 0;
    io.u32(seedMark);
    io.u32(seed);
    held.seeded = io.ok() && seedMark == kSeedMark;
    held.seed = held.seeded ? seed : 0;
  }
  held.held = true;
  g.heldBalls = held;
}

}  // namespace

bool TGame::SaveToStream(SerialTarget* stream) const {
  const int mode = stream->file ? SERIAL_WRITEFILE : SERIAL_PUT;
  Io io(mode, stream);
  uint32_t format = stateFormat;
  uint16_t m = this->mode;
  io.u32(format);
  io.u16(m);
  GameStateBlock block = state;
  moveState(io, block);
  Scalars v{roundRunning, gameOver, ending, networked, localPlayer, holeWord, secondWord, options, word40,
            {playerCounters[0], playerCounters[1], playerCounters[2], playerCounters[3]}, courseName, gameName};
  moveScalars(io, v);
  for (int slot = 0; slot < TPlayerList::kSlots && io.ok(); ++slot) {
    TPlayer* p = players ? players->GetPlayer(slot) : nullptr;
    TPlayer empty;
    TPlayer& golfer = p ? *p : empty;
    uint8_t computer = golfer.IsComputer() ? 1 : 0;
    io.u8(computer);
    io.u16(golfer.perHoleCounter);
    io.u32(golfer.carriedWord1);
    io.u32(golfer.carriedWord2);
    if (!io.ok()) break;
    // Written through a copy: the stored form is always the tagged one, the golfer keeps its flags.
    playerInfo_s record(golfer);
    record.flags |= kGolferTaggedForm;
    if (!record.Transfer(mode, mode, stream)) io.fail();
  }
  return io.ok();
}

bool TGame::LoadFromStream(SerialTarget* stream) {
  const int mode = stream->file ? SERIAL_READFILE : SERIAL_GET;
  Io io(mode, stream);
  GameStateBlock block;
  moveState(io, block);
  Scalars v{};
  moveScalars(io, v);
  std::unique_ptr<TPlayerList> list(new (std::nothrow) TPlayerList);
  if (!io.ok()) return refuse("cut short");
  if (!list || !list->valid()) return refuse("out of memory");
  if (const std::string field = blockOutOfRange(block); !field.empty()) return refuse("the " + field + " is out of range");
  const uint32_t mostStrokes =
      this->mode == kModePractice || this->mode == kModeDrivingRange ? kMostRecordedStrokes : kMostStrokes;
  for (int slot = 0; slot < TPlayerList::kSlots; ++slot) {
    uint8_t computer = 0;
    uint16_t perHole = 0;
    uint32_t carried1 = 0, carried2 = 0;
    io.u8(computer);
    io.u16(perHole);
    io.u32(carried1);
    io.u32(carried2);
    if (!io.ok() || computer > 1) return refuse("golfer " + std::to_string(slot + 1) + " is damaged");
    if (computer && list->SetComputer(slot, true) != kRecordOk) return refuse("out of memory");
    TPlayer* p = list->GetPlayer(slot);
    p->Reset();
    bool ended = false;
    if (!p->Transfer(mode, mode, stream, &ended) || !ended || !(p->flags & kGolferTaggedForm))
      return refuse("golfer " + std::to_string(slot + 1) + " is damaged");
    std::string field = p->FieldOutOfRange(mostStrokes);
    if (field.empty() && (p->flags & kGolferTakesPart) && !p->name[0]) field = "name";
    if (!field.empty()) return refuse("golfer " + std::to_string(slot + 1) + "'s " + field + " is out of range");
    p->perHoleCounter = perHole;
    p->carriedWord1 = carried1;
    p->carriedWord2 = carried2;
  }
  if (block.currentPlayer >= TPlayerList::kSlots || v.localPlayer >= TPlayerList::kSlots)
    return refuse("the golfer in play is out of range");
  for (const auto& order : block.playOrder)
    for (uint16_t o : order)
      if (o >= TPlayerList::kSlots) return refuse("the order of play is out of range");

  const bool activeHere = players && players->SlotOf(ActiveGolferRecord) < TPlayerList::kSlots;
  state = block;
  roundRunning = v.roundRunning;
  gameOver = v.gameOver;
  ending = v.ending;
  networked = v.networked;
  localPlayer = v.localPlayer;
  holeWord = v.holeWord;
  secondWord = v.secondWord;
  options = v.options;
  word40 = v.word40;
  std::copy(std::begin(v.counters), std::end(v.counters), playerCounters);
  courseName = std::move(v.courseName);
  gameName = std::move(v.gameName);
  players = std::move(list);
  if (activeHere) players->Refresh(state.currentPlayer);
  return true;
}

bool TGame::SaveToFile(HANDLE f) const {
  SerialTarget s = SerialTarget::OverFile(f);
  return f && SaveToStream(&s);
}

bool TGame::LoadFromFile(HANDLE f) {
  SerialTarget s = SerialTarget::OverFile(f);
  return f && LoadFromStream(&s);
}

int LoadGameFromStream(SerialTarget* stream) {
  const int mode = stream->file ? SERIAL_READFILE : SERIAL_GET;
  Io io(mode, stream);
  uint32_t format = 0;
  uint16_t gameMode = 0;
  g_refusal.clear();
  io.u32(format);
  if (!io.ok()) return refuse("shorter than its format word"), 5;
  if (format != kGameStateFormat) {
    char word[40];
    std::snprintf(word, sizeof word, "its format word is %08x", format);
    return refuse(word), 5;
  }
  io.u16(gameMode);
  if (!io.ok() || gameMode >= kModeCount || gameMode == kModeNone) return refuse("the game mode is out of range"), 2;
  // The stored game is read into a game of its own before it replaces the current one.
  std::unique_ptr<TGame> game = MakeGameObject(gameMode);
  if (!game) return refuse("out of memory"), 2;
  if (!game->LoadFromStream(stream)) {
    if (g_refusal.empty()) g_refusal = "damaged";
    return 2;
  }
  readHeldBalls(stream, *game);
  ReplaceCurrentGame(std::move(game));
  // A computer golfer's plan belongs to the game it was made in.
  ComputerGolferFreeTables();
  return 0;
}

const std::string& GameStateRefusal() { return g_refusal; }

int LoadGameFile(PathRecord* folder, const char* name) {
  std::vector<uint8_t> bytes;
  if (folder == nullptr || !BigFileLoadBytes(folder, name, bytes)) return ERR_FILENOTFOUND;
  return LoadGameBytes(bytes.data(), bytes.size());
}

int SaveGameBytes(std::vector<uint8_t>& bytes) {
  TGame* game = CurrentGame();
  if (game == nullptr) return ERR_UNKNOWN;
  // The stored size follows the golfers' records; the buffer grows until the whole game fits.
  for (size_t room = 16384; room <= (size_t{1} << 24); room *= 2) {
    try {
      bytes.assign(room, 0);
    } catch (const std::bad_alloc&) {
      return ERR_MEMORYFULL;
    }
    SerialTarget s = SerialTarget::OverMemory(bytes.data(), bytes.size());
    if (game->SaveToStream(&s)) {
      bytes.resize(static_cast<size_t>(s.cursor - bytes.data()));
      writeHeldBalls(*game, bytes);
      return ERR_NONE;
    }
  }
  return ERR_WRITE;
}

int LoadGameBytes(const uint8_t* data, size_t size) {
  SerialTarget s = SerialTarget::OverMemory(data, size);
  return LoadGameFromStream(&s);
}

int SaveGameFile(PathRecord* folder, const char* name) {
  if (folder == nullptr) return ERR_UNKNOWN;
  std::vector<uint8_t> bytes;
  const int made = SaveGameBytes(bytes);
  return made != ERR_NONE ? made : FileSaveWhole(folder, name, bytes.data(), static_cast<DWORD>(bytes.size()));
}
