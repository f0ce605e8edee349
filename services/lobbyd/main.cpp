// The online lobby server.
//
//   lobbyd [--port N] [--accounts FILE] [--rounds FILE] [--operator TEXT]
//
// Listens on 127.0.0.1 (port 7653 by default; --port 0 lets the system choose) and prints "port N" once it listens.
// With an accounts file ("login password [tour-card]" per line) joining a game needs a login it lists; without
// one every join is accepted. A rounds file ("tournament name|login|score ...") holds the earlier rounds' scores
// that a tour-card join into a tournament of that name is answered with. The operator's text goes to each client
// that logs in.
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "eventlog.h"
#include "lobby.h"
#include "loopback.h"

int main(int argc, char** argv) {
  long port = 7653;
  std::string accountsFile, roundsFile, operatorText;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--port" && i + 1 < argc) port = std::strtol(argv[++i], nullptr, 10);
    else if (a == "--accounts" && i + 1 < argc) accountsFile = argv[++i];
    else if (a == "--rounds" && i + 1 < argc) roundsFile = argv[++i];
    else if (a == "--operator" && i + 1 < argc) operatorText = argv[++i];
    else {
      std::fprintf(stderr, "usage: lobbyd [--port N] [--accounts FILE] [--rounds FILE] [--operator TEXT]\n");
      return 2;
    }
  }
  if (port < 0 || port > 65535) return 2;
  // As many connections as the system lets this process have: a flood of bare connections then takes longer to
  // fill them (and silent ones give way to newcomers when it does).
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
  }
  std::map<std::string, lobbyd::Account> accounts;
  std::vector<int> skipped;
  if (!accountsFile.empty() && !lobbyd::ReadAccounts(accountsFile, &accounts, &skipped)) {
    std::fprintf(stderr, "lobbyd: cannot read %s\n", accountsFile.c_str());
    return 1;
  }
  if (!skipped.empty()) std::fprintf(stderr, "%s\n", services::SkippedLines("lobbyd", accountsFile, skipped).c_str());
  lobbyd::Rounds rounds;
  skipped.clear();
  if (!roundsFile.empty() && !lobbyd::ReadRounds(roundsFile, &rounds, &skipped)) {
    std::fprintf(stderr, "lobbyd: cannot read %s\n", roundsFile.c_str());
    return 1;
  }
  if (!skipped.empty()) std::fprintf(stderr, "%s\n", services::SkippedLines("lobbyd", roundsFile, skipped).c_str());
  lobbyd::Lobby lobby(accounts, operatorText, rounds);
  lobbyd::LobbyServer server(&lobby);
  const int result = services::AnnounceAndWait("lobbyd", port, server.Start(static_cast<uint16_t>(port)));
  server.Stop();
  return result;
}
