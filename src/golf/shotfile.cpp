/*
 * Turns a shot into a byte body and back, saves the current game's last shot and replays a stored
 * one. A body holds a magic, a version, the shot's fields and then the golfer, with nothing after.
 * Encoding and decoding run the same field functions, so their order is the format, and changing
 * it calls for a new kShotBodyVersion. Saving adds a summary record; playback decodes and checks
 * everything before it replaces the current game.
 */
#include "golf/shotfile.h"

#include <cmath>
#include <cstring>
#include <new>

#include "course/catalogue.h"
#include "course/holedata.h"
#include "course/roster.h"
#include "course/savedfiles.h"
#include "course/terrain.h"
#include "golf/modes.h"
#include "golf/serialize.h"

namespace {

constexpr char kMagic[4] = {'S', 'H', 'O', 'T'};

class Io : public golf_svc::FieldMover {
 public:
  using FieldMover::FieldMover;
  // The float travels as its bit pattern through u32, which fixes the byte order. After a failed
  // read the bits are still those of v, so v does not change.
  void f32(float& v) {
    uint32_t bits = 0;
    std::memcpy(&bits, &v, 4);
    u32(bits);
    if (reading()) std::memcpy(&v, &bits, 4);
  }
  void i32(int32_t& v) {
    uint32_t bits = static_cast<uint32_t>(v);
    u32(bits);
    // Harmless when writing or after a failure, as bits then still holds the old value.
    v = static_cast<int32_t>(bits);
  }
  void vec(Vector3& v) {
    f32(v.x);
    f32(v.y);
    f32(v.z);
  }
  // Hides the base version so that both directions use the same length limit.
  void text(std::string& t) { FieldMover::text(t, kShotBodyMaxText); }
};

// Moves every field one by one rather than the whole struct, so padding and member order in memory
// do not affect the stored form.
void moveBall(Io& io, BallState& b) {
  io.u8(b.lie);
  io.bytes(b.flags, sizeof b.flags);
  io.vec(b.gravity);
  for (float* f : {&b.airDensity, &b.liftCoefficient, &b.liftFactor, &b.spinDecayFactor, &b.aeroFactor, &b.flightTime,
                   &b.nearestContact})
    io.f32(*f);
  io.u32(b.nearestContactWord);
  for (Vector3* v : {&b.position, &b.positionPrev, &b.positionStep, &b.positionLast, &b.target, &b.velocity,
                     &b.velocityPrev, &b.spin, &b.spinExtra})
    io.vec(*v);
  for (BallStepEntry& e : b.stepList) {
    io.i32(e.key);
    io.vec(e.position);
    io.f32(e.time);
    io.f32(e.speed);
    io.u8(e.surface);
    io.u8(e.kind);
    io.bytes(e.reserved, sizeof e.reserved);
  }
  io.vec(b.field19);
  io.u32s(b.field20Words, 2);
  io.u8(b.landingSurface);
  io.u8(b.restSurface);
  io.vec(b.startPosition);
  io.u32(b.field22Word);
  io.u32s(b.field22Words, 2);
  io.f32(b.rollStartTime);
  io.u8(b.lieFlags);
  io.u8(b.lieDetail);
  io.i32(b.shotShapeSign);
}

// The fields after the golfer record.
bool moveShot(Io& io, SavedShot& s) {
  io.u16(s.round);
  io.u16(s.hole);
  io.u16(s.mode);
  io.u8(s.slot);
  io.u8(s.holed);
  io.u32(s.shotIndex);
  io.text(s.holeFile);
  io.text(s.course);
  moveBall(io, s.launched);
  io.vec(s.pin);
  io.i32(s.windSpeed);
  io.u16(s.windHeading);
  io.vec(s.rest);
  return io.ok();
}

}  // namespace

// Fills a fixed buffer of 16384 bytes and trims it to what was used. A shot that does not fit
// gives an empty vector; running out of memory throws, which SaveShot catches.
std::vector<uint8_t> EncodeShotBody(const SavedShot& shot) {
  std::vector<uint8_t> out(16384);
  SerialTarget t = SerialTarget::OverMemory(out.data(), out.size());
  Io io(SERIAL_PUT, &t);
  char magic[4];
  std::memcpy(magic, kMagic, 4);
  io.bytes(magic, 4);
  uint16_t version = kShotBodyVersion;
  io.u16(version);
  // The movers take references they could write through, so a const shot has to be copied.
  SavedShot copy = shot;
  if (!moveShot(io, copy)) return {};
  // The golfer in its tagged form, as golfer files keep it.
  playerInfo_s golfer;
  static_cast<playerInfoFields&>(golfer) = shot.golfer;
  golfer.flags |= kGolferTaggedForm;
  if (!golfer.Transfer(SERIAL_PUT, SERIAL_PUT, &t)) return {};
  out.resize(static_cast<size_t>(t.cursor - out.data()));
  return out;
}

// Everything is read into a local shot and checked there; the caller's shot is assigned only on
// success, and error only on failure.
bool DecodeShotBody(const uint8_t* data, size_t size, SavedShot& shot, std::string& error) {
  SerialTarget t = SerialTarget::OverMemory(data, size);
  Io io(SERIAL_GET, &t);
  char magic[4] = {};
  uint16_t version = 0;
  io.bytes(magic, 4);
  io.u16(version);
  if (!io.ok() || std::memcmp(magic, kMagic, 4) != 0) {
    error = "not a shot body";
    return false;
  }
  // Checked before any field is read, because the layout depends on the version.
  if (version != kShotBodyVersion) {
    error = "shot body version " + std::to_string(version);
    return false;
  }
  SavedShot s;
  if (!moveShot(io, s)) {
    error = "shot body cut short";
    return false;
  }
  if (s.round >= kRounds || s.hole >= kHoles || s.slot >= TPlayerList::kSlots || s.holed > 1 ||
      (s.mode >= kModeCount && s.mode != kModeHighlights) || s.windSpeed < 0 || s.windSpeed > 60) {
    error = "shot body values out of range";
    return false;
  }
  // Range comparisons would not catch these, since every comparison with a NaN is false.
  for (const Vector3& v : {s.launched.position, s.launched.velocity, s.launched.spin, s.launched.gravity, s.pin, s.rest})
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
      error = "shot body with a point that is not a number";
      return false;
    }
  // A ball that nothing pulls down would fly on until the flight's time limit each time the shot is shown.
  if (!(s.launched.gravity.z < 0.0f)) {
    error = "shot body values out of range";
    return false;
  }
  playerInfo_s golfer;
  bool ended = false;
  // The golfer must also report its end and carry the tagged flag that EncodeShotBody sets.
  if (!golfer.Transfer(SERIAL_GET, SERIAL_GET, &t, &ended) || !ended || !(golfer.flags & kGolferTaggedForm)) {
    error = "shot body golfer damaged";
    return false;
  }
  // Leftover bytes mean the body does not match this layout, so it is refused.
  if (t.cursor != t.end) {
    error = "shot body longer than its fields";
    return false;
  }
  s.golfer = golfer;
  shot = std::move(s);
  return true;
}

// An empty string means nothing was saved: no game, no last shot, saving not allowed, or a failed
// encoding.
std::string SaveShot(const std::string& comment) {
  TGame* g = CurrentGame();
  if (!g || !g->hasLastShot || !g->ShotsMayBeSaved()) return {};
  const SavedShot& s = g->lastShot;
  std::vector<uint8_t> body;
  try {
    body = EncodeShotBody(s);
  } catch (const std::bad_alloc&) {
    return {};
  }
  if (body.empty()) return {};
  SavedShotRecord head;
  head.course = s.course;
  head.mode = s.mode;
  head.hole = s.hole;
  head.shot = s.shotIndex;
  head.club = s.golfer.currentClub;
  head.holed = s.holed;
  // Keeps the surface class alone: 0x35 becomes 0x30.
  head.surface = s.restSurface & 0xF0u;
  // The name may fill its array without a terminator, so the length is bounded.
  head.golfer = std::string(s.golfer.name, strnlen(s.golfer.name, sizeof s.golfer.name));
  head.rosterGolfer = FindRosterProfessional(head.golfer.c_str()) >= 0 ? 1 : 0;
  return SaveShot(comment, head, body, s.slot);
}

// Returns 0 once playback has started, 2 if the game object could not be made and 8 for an
// unusable shot, hole or course. Each of these failures returns before ReplaceCurrentGame, so the
// game in hand survives them.
int PlayHighlightShot(const std::string& fileName) {
  SavedShotRecord head;
  std::vector<uint8_t> body;
  SavedShot shot;
  std::string error;
  if (LoadSavedShot(fileName, head, body, &error) != 0 || !DecodeShotBody(body.data(), body.size(), shot, error))
    return 8;
  // The shot's hole must load before the game in hand is given up for the playback.
  if (shot.holeFile.empty() || LoadHoleData(shot.holeFile) != kHoleOk) return 8;
  // The course must be installed: a shot naming no known course is not played (the replay would have no course).
  const int course = FindShotCourse(shot.course);
  if (course < 0) return 8;
  std::unique_ptr<THighlightGame> game(new (std::nothrow) THighlightGame);
  if (!game || !game->players) return 2;
  if (!game->SetCurrentCourse(course)) return 8;
  // A round of one hole and one golfer: the hole of the shot.
  game->state.firstHole = static_cast<uint16_t>(shot.hole);
  game->state.hole = static_cast<uint16_t>(shot.hole);
  game->state.round = static_cast<uint16_t>(shot.round);
  game->state.holeCount = 1;
  game->shots.push_back(std::move(shot));
  // Taken before the move, which leaves game empty.
  THighlightGame* playing = game.get();
  ReplaceCurrentGame(std::move(game));
  // The replay runs through the golf messages: the hole loads with the round's screen and the shot plays back.
  playing->StartHole();
  return 0;
}
