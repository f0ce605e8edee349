#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/core/services.h"
#include "group_fixture.h"
#include "net/commlayer.h"
#include "net/internetsess.h"
#include "net/install.h"
#include "net/sessmgr.h"
#include "net/voiceproc.h"
#include "platformlib/core/byteorder.h"
#include "stub_comm.h"
#include "framework/core/registry.h"
#include "winapi_registry.h"

using namespace nettest;

namespace {

int Threads() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
  }
  return n;
}

TEST(CommLayer, TypesWithoutTheirObjectsFailAndLeaveNothing) {
  // A registry of this test's own: no modem line device is chosen there, so the modem types cannot start.
  const std::string registry = (std::filesystem::temp_directory_path() /
                                ("commlayer_registry_" + std::to_string(getpid()) + ".txt")).string();
  winapi::registry::UseFile(registry);
  for (int type : {5, 3, 4}) {
    SCOPED_TRACE(type);
    EXPECT_EQ(net::CreateCommLayer(type), 0);
    EXPECT_EQ(net::CommObject, nullptr);
    EXPECT_EQ(net::RoundComm, nullptr);
    EXPECT_EQ(net::SessionManager, nullptr);
  }
  winapi::registry::UseFile("");
  std::filesystem::remove(registry);
}

// The answering modem type is the host, player 1, the calling type player 2; each has the voice of the modem kind.
TEST(CommLayer, TheModemTypesAnswerOrCallAndRecordModemVoice) {
  const std::string registry = (std::filesystem::temp_directory_path() /
                                ("commlayer_modem_" + std::to_string(getpid()) + ".txt")).string();
  winapi::registry::UseFile(registry);
  setenv("WINAPI_MODEM_LINES", "Modem A", 1);
  RegistryMgr("Modem", true).WriteValue("LineDevice", DWORD{0});
  const struct {
    int type;
    uint32_t localId, hostFlag;
  } cases[] = {{3, 1, 1}, {4, 2, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    ASSERT_EQ(net::CreateCommLayer(c.type), 1);
    ASSERT_NE(net::CommObject, nullptr);
    EXPECT_EQ(net::CommObject->GetLocalId(), c.localId);
    EXPECT_EQ(net::CommObject->hostFlag, c.hostFlag);
    ASSERT_NE(net::Voice, nullptr);
    EXPECT_EQ(net::Voice->kind(), 1);
    EXPECT_EQ(net::Voice->maxRecording(), 112000u);
    net::DestroyCommLayer();
  }
  unsetenv("WINAPI_MODEM_LINES");
  winapi::registry::UseFile("");
  std::filesystem::remove(registry);
}

TEST(CommLayer, ALanLayerComesUpAndGoesWithoutLeavingAThreadOrASocket) {
  const int before = Threads();
  for (int type : {1, 2}) {
    SCOPED_TRACE(type);
    ASSERT_EQ(net::CreateCommLayer(type), 1);
    EXPECT_EQ(net::GetCommType(), type);
    ASSERT_NE(net::CommObject, nullptr);
    EXPECT_NE(net::SessionManager, nullptr);
    EXPECT_NE(CommThreadId.load(), 0u);
    uint32_t code = 0, length = 0;
    uintptr_t value = 0;
    ASSERT_EQ(net::GetNextCommMessage(&code, &value, &length), 1);
    EXPECT_EQ(code, net::NotifySessionStatus);
    EXPECT_EQ(value, 0u);
    auto* comm = static_cast<net::CSockComm*>(net::CommObject);
    uint8_t address[16];
    comm->StartHost(address);
    comm->BeginGame();  // the lobby goes when the round begins
    EXPECT_EQ(net::SessionManager, nullptr);
    net::DestroyCommLayer();
    EXPECT_EQ(net::CommObject, nullptr);
    EXPECT_EQ(winapi::winsock::OpenSocketCount(), 0);
    EXPECT_EQ(CommThreadId.load(), 0u);
    EXPECT_EQ(net::GetNextCommMessage(&code, &value, &length), 0);
  }
  // The socket window's and the comm thread are gone (the stand-in's own watcher thread stays).
  EXPECT_TRUE(WaitUntil([&] { return Threads() <= before + 1; })) << Threads() << " threads, " << before << " before";
}

// The online type comes up with its lobby; a server that cannot be reached is told as a failed connection.
TEST(CommLayer, TheOnlineLayerComesUpAndTellsWhenItsServerCannotBeReached) {
  // Nothing listens where the server's port is sent.
  ASSERT_TRUE(net::SetGameServerHost("127.0.0.1"));
  winapi::winsock::MapPort(net::kGameServerPort, 1);
  ASSERT_EQ(net::CreateCommLayer(0), 1);
  EXPECT_EQ(net::GetCommType(), 0);
  EXPECT_NE(net::SessionManager, nullptr);
  uint32_t code = 0, length = 0;
  uintptr_t value = 0;
  ASSERT_TRUE(WaitUntil([&] { return net::GetNextCommMessage(&code, &value, &length) == 1; }));
  EXPECT_EQ(code, net::NotifySessionStatus);
  EXPECT_EQ(value, 1u);
  net::DestroyCommLayer();
  EXPECT_EQ(net::CommObject, nullptr);
  EXPECT_EQ(winapi::winsock::OpenSocketCount(), 0);
  net::SetGameServerHost("");
  winapi::winsock::MapPort(net::kGameServerPort, 0);
}

TEST(CommLayer, TheNetworkProviderReachesTheCommLayer) {
  Services saved = Svc();
  InstallNetworkServices();
  EXPECT_STREQ(Svc().network->Name(), "net");
  EXPECT_EQ(Svc().network->CommType(), -1);
  ASSERT_EQ(net::CreateCommLayer(1), 1);
  EXPECT_EQ(Svc().network->CommType(), 1);
  // The course each hole's start gives the layer is the round's until the layer closes.
  ResetNullServiceCalls();
  Svc().network->SetCourseName("SEDGEFEN");
  EXPECT_EQ(net::RoundCourseName(), "SEDGEFEN");
  // Only the real provider counts: the layer's thread may ask the absent game provider meanwhile.
  for (const NullServiceCall& call : NullServiceCalls())
    if (call.realProvider) ADD_FAILURE() << call.method << " ends in a null method";
  Svc().network->CloseComm();
  EXPECT_EQ(net::CommObject, nullptr);
  EXPECT_EQ(net::RoundCourseName(), "");
  InstallServices(saved);
}

}  // namespace

namespace {
// A round's player list: this machine and two others, one with a name that fills its field to the end.
class ListedComm : public nettest::StubComm {
 public:
  ListedComm() {
    Add(7, "Local");
    Add(9, "Harbour");
    Add(12, std::string(52, 'x'));
  }
  void BuildPlayerList(int includeSelf) override { withSelf = includeSelf != 0; }
  int GetPlayerCount() override { return withSelf ? 3 : 2; }
  const uint8_t* GetPlayerEntry(int n) override {
    const int i = withSelf ? n : n + 1;
    return i >= 0 && i < 3 ? entries[i].data() : nullptr;
  }
  void Add(uint32_t id, const std::string& name) {
    std::vector<uint8_t> e(56, 0);
    WriteLE32(e.data(), id);
    std::memcpy(e.data() + 4, name.data(), std::min<size_t>(name.size(), 52));
    entries.push_back(e);
  }
  std::vector<std::vector<uint8_t>> entries;
  bool withSelf = false;
};
}  // namespace

// A machine's player name comes from the round's player list, this machine's own included, and stays within
// the name field; an unknown machine, or no round, has none.
TEST(CommLayer, APlayersNameComesFromTheRoundsPlayerList) {
  Services saved = Svc();
  InstallNetworkServices();
  EXPECT_EQ(Svc().network->PlayerName(9), "");
  ListedComm comm;
  net::RoundComm = &comm;
  EXPECT_EQ(Svc().network->PlayerName(9), "Harbour");
  EXPECT_EQ(Svc().network->PlayerName(7), "Local");
  EXPECT_EQ(Svc().network->PlayerName(12), std::string(52, 'x'));
  EXPECT_EQ(Svc().network->PlayerName(5), "");
  net::RoundComm = nullptr;
  InstallServices(saved);
}
