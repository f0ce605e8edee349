/*
 * Turns the round's calls on the service seam into calls on the comm layer. Sends become
 * little-endian messages that begin with their id and go out through RoundComm, voice calls go to
 * Voice, and the peer lookups read the comm object's player list. RoundComm, CommObject and Voice
 * can each be null, so every use tests its pointer first and otherwise does nothing or gives 0,
 * -1, false or an empty name.
 */
#include "net/install.h"

#include <cstring>
#include <vector>

#include "framework/core/services.h"
#include "golf/golfmsg.h"
#include "net/commlayer.h"
#include "net/sockcomm.h"
#include "net/voiceproc.h"
#include "platformlib/core/byteorder.h"

namespace net {
namespace {

// Machine -1 is every other player; the round posts its own copy itself.
void SendData(int machine, const std::vector<uint8_t>& data) {
  CCommBase* comm = RoundComm;
  if (!comm) return;
  if (machine == -1) {
    comm->SendToOthers(data.data(), static_cast<uint32_t>(data.size()));
    return;
  }
  // Machine 0 and negative numbers other than -1 send nothing; without the test a negative one
  // would turn into a huge unsigned id.
  if (machine > 0) comm->SendGameData(static_cast<uint32_t>(machine), data.data(), static_cast<uint32_t>(data.size()));
}

void PutF32(uint8_t* p, float v) {
  // Copying the bytes gives the float's bit pattern without an aliasing cast: 1.0f is written as
  // 00 00 80 3F.
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  WriteLE32(p, bits);
}

}  // namespace

void NetworkServices::Send(int machine, uint32_t id, uint32_t argument) {
  std::vector<uint8_t> d(8);
  WriteLE32(d.data(), id);
  WriteLE32(d.data() + 4, argument);
  SendData(machine, d);
}

void NetworkServices::SendPosition(int machine, const PositionBlock& b) {
  // 21 bytes: id and golfer 4 each, three floats 12, the holed byte 1.
  std::vector<uint8_t> d(21);
  WriteLE32(d.data(), kGolfPosition);
  WriteLE32(d.data() + 4, b.golfer);
  PutF32(d.data() + 8, b.position.x);
  PutF32(d.data() + 12, b.position.y);
  PutF32(d.data() + 16, b.position.z);
  d[20] = b.holed;
  SendData(machine, d);
}

void NetworkServices::SendBlock(int machine, uint32_t id, const void* data, size_t bytes) {
  std::vector<uint8_t> d(4 + bytes);
  WriteLE32(d.data(), id);
  // With no bytes to send, `data` may be null.
  if (bytes) std::memcpy(d.data() + 4, data, bytes);
  SendData(machine, d);
}

void NetworkServices::DropPeer(uint32_t machine) {
  if (RoundComm) RoundComm->DropPlayer(machine);
}

uint32_t NetworkServices::LocalMachineId() {
  return RoundComm ? RoundComm->GetLocalId() : 0;
}

void NetworkServices::SetCourseName(const std::string& name) { SetRoundCourseName(name); }

void NetworkServices::CloseComm() {
  CloseCommLayer();
}

int NetworkServices::CommType() {
  // The stored type outlives the layer, so the comm object decides whether there is one.
  return CommObject ? GetCommType() : -1;
}

void NetworkServices::SessionSend(uint32_t receiver, uint32_t code, uint32_t second) {
  if (RoundComm) RoundComm->SendGameWords(receiver, code, second);
}

bool NetworkServices::VoiceExists() {
  return Voice != nullptr;
}

void NetworkServices::VoiceStoreReceived(const uint8_t* message, uint32_t length, int32_t count) {
  // The comm message {sender, data length, data}: the voice message is its data, taken only within the buffer.
  if (!Voice || !message || length < 12) return;
  const uint32_t n = ReadLE32(message + 4);
  // The length test above keeps the subtraction from wrapping. A 20-byte message allows n from 4
  // to 12.
  if (n < 4 || n > length - 8) return;
  Voice->StoreReceived(static_cast<uint32_t>(count), message + 8, n);
}

void NetworkServices::SetVoiceSuspended(bool suspended) {
  if (Voice) Voice->VoiceSetSuspended(suspended);
}

bool NetworkServices::VoiceStartRecording(const uint32_t* ids, int count, VoiceProgress progress) {
  return Voice && Voice->StartRecording(ids, count, progress);
}

void NetworkServices::VoiceFinishRecording() {
  if (Voice) Voice->FinishRecording();
}

void NetworkServices::VoiceCancelRecording() {
  if (Voice) Voice->CancelRecording();
}

int NetworkServices::PeerIds(uint32_t* out, int max) {
  CCommBase* comm = RoundComm;
  if (!comm) return 0;
  // Asks for the list without this machine, where PlayerName asks for it with it. Each lookup
  // builds the list anew before it reads the count and entries.
  comm->BuildPlayerList(0);
  int n = 0;
  // A null entry is skipped without leaving a gap, so the result can be smaller than the player
  // count.
  for (int i = 0; i < comm->GetPlayerCount() && n < max; ++i)
    if (const uint8_t* entry = comm->GetPlayerEntry(i)) out[n++] = ReadLE32(entry);
  return n;
}

std::string NetworkServices::PlayerName(uint32_t machine) {
  CCommBase* comm = RoundComm;
  if (!comm) return {};
  comm->BuildPlayerList(1);
  for (int i = 0; i < comm->GetPlayerCount(); ++i) {
    const uint8_t* entry = comm->GetPlayerEntry(i);
    if (!entry || ReadLE32(entry) != machine) continue;
    // The name field need not be terminated: read no further than its 52 bytes.
    const char* name = reinterpret_cast<const char*>(entry + 4);
    return std::string(name, strnlen(name, 52));
  }
  return {};
}

}  // namespace net

void InstallNetworkServices() {
  // The static object lives until the program ends, so the stored pointer stays valid; a second
  // call installs the same object.
  static net::NetworkServices services;
  Svc().network = &services;
}
