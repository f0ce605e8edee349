// The online tournament's score server.
//
//   scored [--port N] [--state FILE | --database postgresql://…] [--accounts FILE]
//
// Listens on 127.0.0.1 (port 80 by default; --port 0 lets the system choose) and prints "port N" once it
// listens. Score cards, statuses and shots are kept in the SQLite database FILE when given (made when missing), or
// in a PostgreSQL database that other score servers may share; a FILE that cannot be read as a state stops the
// server with the reason and is left as it is. A FILE of the earlier forms is imported into the database once and
// kept as FILE.log. The accounts file is the lobby server's ("login password [tour-card]" per line): the cards of
// tournaments with a number come encrypted under the player's password.
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "eventlog.h"
#include "loopback.h"
#include "scorestore.h"

int main(int argc, char** argv) {
  long port = 80;
  std::string state, database, accounts;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--port" && i + 1 < argc) port = std::strtol(argv[++i], nullptr, 10);
    else if (a == "--state" && i + 1 < argc) state = argv[++i];
    else if (a == "--database" && i + 1 < argc) database = argv[++i];
    else if (a == "--accounts" && i + 1 < argc) accounts = argv[++i];
    else {
      std::fprintf(stderr, "usage: scored [--port N] [--state FILE | --database postgresql://...] [--accounts FILE]\n");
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
  if (!database.empty() && database.rfind("postgresql://", 0) != 0 && database.rfind("postgres://", 0) != 0) {
    std::fprintf(stderr, "scored: --database takes a postgresql:// URL\n");
    return 2;
  }
  scored::ScoreStore store(state, database);
  if (!accounts.empty()) {
    std::ifstream in(accounts);
    if (!in) {
      std::fprintf(stderr, "scored: cannot read %s\n", accounts.c_str());
      return 1;
    }
    std::vector<std::string> keys;
    std::vector<int> skipped;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
      ++number;
      if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
      std::istringstream words(line);
      std::string login, password;
      if (words >> login >> password)
        keys.push_back(password);
      else if (!login.empty())
        skipped.push_back(number);
    }
    if (!skipped.empty()) std::fprintf(stderr, "%s\n", services::SkippedLines("scored", accounts, skipped).c_str());
    store.SetKeys(std::move(keys));
  }
  std::string error;
  if (!store.Load(&error)) {
    std::fprintf(stderr, "scored: %s%s\n", error.c_str(), state.empty() ? "" : "; the file is kept as it is");
    return 1;
  }
  if (const std::string news = store.TakeNews(); !news.empty()) std::fprintf(stderr, "scored: %s\n", news.c_str());
  scored::ScoreServer server(&store);
  const int result = services::AnnounceAndWait("scored", port, server.Start(static_cast<uint16_t>(port)));
  server.Stop();
  return result;
}
