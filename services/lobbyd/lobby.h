// The online lobby server's insides: clients meet in rooms named by their lobby name, hosts advertise the games
// they open, chat is relayed within a room, and joins are checked against the accounts. A game of type 0 opens a
// tournament: the tournament's own entry (id 0, owner the tournament's id) and its host's group under it; others
// add groups of their own to it. Its players log in (with accounts, to one of them; without, any login will do). A
// tournament's id is also its number, which a player is given when let in with an account (the game then encrypts
// its score records under its password), and a player who opens or enters one is told it as its identity (value
// the tournament's id, first text its title). The
// earlier rounds kept for a login in a tournament of that name go with a tour-card join's answer. Frames are {u32
// body length, u32 frame type 0, body}; a body begins with a u32 code.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "eventlog.h"

namespace lobbyd {

constexpr uint32_t kSessionEntrySize = 204, kRecordSize = 40, kGolferSize = 26;
constexpr uint32_t kLargestBody = 4096;  // every client message fits; a longer one ends the connection
// What may wait to be sent to one client; a client that lets more pile up is not reading and is dropped.
constexpr size_t kQueueLimit = 256 * 1024;
// While more than this waits for a client, its requests are not read: one that asks and never reads costs the
// server nothing more until it takes what waits.
constexpr size_t kReadPause = 64 * 1024;

struct Account {
  std::string password, tourCard;
};
// "login password [tour-card]" per line; '#' starts a comment. False when the file cannot be read. The numbers of
// lines that hold something but do not read go to `skipped`, for the operator to be told.
bool ReadAccounts(const std::string& path, std::map<std::string, Account>* out, std::vector<int>* skipped = nullptr);

// Earlier rounds' scores by tournament name, then login.
using Rounds = std::map<std::string, std::map<std::string, std::vector<uint32_t>>>;
// At most this many earlier rounds go with an answer (the game keeps five).
constexpr size_t kMostRounds = 16;
// "tournament name|login|score score ..." per line; '#' starts a comment; a line without both bars, or a score
// that is not a number, is skipped (its number to `skipped`). False when the file cannot be read.
bool ReadRounds(const std::string& path, Rounds* out, std::vector<int>* skipped = nullptr);

// What the lobby answers: per client, the frames to send it.
struct Outgoing {
  int client;
  std::vector<uint8_t> body;
};

// The lobby without sockets: clients by number; each received body gives the bodies to send and to whom.
class Lobby {
 public:
  explicit Lobby(std::map<std::string, Account> accounts = {}, std::string operatorText = {}, Rounds rounds = {})
      : accounts_(std::move(accounts)), operatorText_(std::move(operatorText)), rounds_(std::move(rounds)) {}
  void Connect(int client);
  // The client's session closes with it.
  std::vector<Outgoing> Disconnect(int client);
  // A body from a client; bodies that are short, of an unknown code or out of order are ignored.
  std::vector<Outgoing> Receive(int client, const uint8_t* body, uint32_t length);
  size_t Sessions() const;  // games, groups and tournaments open
  size_t Clients() const { return clients_.size(); }
  // Where the messages it ignores are told, with why (none: not told).
  void SetEvents(services::EventLog* events) { events_ = events; }

 private:
  struct Client {
    uint32_t playerId = 0;
    bool hello = false;
    uint8_t golfer[kGolferSize] = {};
    std::string room;          // the lobby name of its player record
    uint32_t session = 0;      // the session it hosts (0 none)
  };
  struct Session {
    uint8_t entry[kSessionEntrySize] = {};
    int host = -1;
  };
  // A tournament lives while it has a group.
  struct Tournament {
    uint8_t entry[kSessionEntrySize] = {};
    std::string room;
    uint32_t groupsMade = 0, groups = 0;
  };
  // A session closed: its room hears, and a tournament left without groups closes with it.
  std::vector<Outgoing> CloseSession(uint32_t id, const std::string& room, int except);
  std::vector<uint8_t> Advert(const uint8_t* entry, uint32_t open) const;
  std::vector<Outgoing> ToRoom(const std::string& room, const std::vector<uint8_t>& body, int except = -1) const;
  std::vector<uint8_t> SessionList(const std::string& room) const;
  std::vector<uint8_t> JoinReply(int code, uint32_t tournament, const std::string& login, bool accepted,
                                 const std::string& refusal) const;
  // The identity of a client in a tournament (0: none): its player id, the tournament's number and title.
  std::vector<uint8_t> Identity(const Client& c, uint32_t tournament) const;
  bool CheckLogin(const uint8_t* login, const uint8_t* password, const uint8_t* tourCard) const;
  std::vector<Outgoing> Ignore(const char* why) const;

  std::map<std::string, Account> accounts_;
  std::string operatorText_;
  Rounds rounds_;
  std::map<int, Client> clients_;
  std::map<uint32_t, Session> sessions_;
  std::map<uint32_t, Tournament> tournaments_;
  uint32_t nextPlayer_ = 1000, nextSession_ = 1;
  services::EventLog* events_ = nullptr;
};

// Serves a lobby on 127.0.0.1 until stopped: one thread, poll over non-blocking clients, each with its queue.
class LobbyServer {
 public:
  explicit LobbyServer(Lobby* lobby) : lobby_(lobby) {}
  ~LobbyServer() { Stop(); }
  uint16_t Start(uint16_t port);  // the port taken (0 asks the system); 0 on failure
  void Stop();
  uint64_t messages() const { return messages_.load(); }
  uint64_t dropped() const { return dropped_.load(); }  // clients dropped for letting their queue pass its bound
  // Without a descriptor for a newcomer: times one was left waiting in the listener's queue, and silent
  // connections closed to make room for one. No newcomer is turned away.
  uint64_t waited() const { return waited_.load(); }
  uint64_t madeRoom() const { return madeRoom_.load(); }
  uint64_t held() const { return held_.load(); }  // clients whose requests are not read until their queue drains
  size_t connections() const { return connections_.load(); }  // open as the last pass ended
  // What the server refused or could not do, told on standard error (tests may take the lines).
  services::EventLog& Events() { return events_; }

 private:
  void Run();
  Lobby* lobby_;
  std::mutex mutex_;
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  std::thread thread_;
  std::atomic<uint64_t> messages_{0};
  std::atomic<uint64_t> dropped_{0};
  std::atomic<uint64_t> waited_{0};
  std::atomic<uint64_t> madeRoom_{0};
  std::atomic<uint64_t> held_{0};
  std::atomic<size_t> connections_{0};
  services::EventLog events_{"lobbyd"};
};

}  // namespace lobbyd
