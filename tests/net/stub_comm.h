// A comm object with no link: every send and player call does nothing; only the base's posting and thread work.
#pragma once

#include <cstdint>

#include "net/commbase.h"

namespace nettest {

class StubComm : public net::CCommBase {
 public:
  void SendGameData(uint32_t, const void*, uint32_t) override {}
  void BroadcastGameData(uint32_t, const void*, uint32_t) override {}
  void SendGameWords(uint32_t, uint32_t, uint32_t) override {}
  void BroadcastGameWords(uint32_t, uint32_t, uint32_t) override {}
  void SendToOthers(const void*, uint32_t) override {}
  int SetLocalGolfer(const char*) override { return 1; }
  uint32_t GetLocalId() override { return 1; }
  void BuildPlayerList(int) override {}
  int GetPlayerCount() override { return 0; }
  const uint8_t* GetPlayerEntry(int) override { return nullptr; }
  void DropPlayer(uint32_t) override {}
  void BeginGame() override {}
};

}  // namespace nettest
