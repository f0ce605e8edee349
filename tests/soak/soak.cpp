// soak: a player who does anything. Runs the real program (one, or two or three in a LAN game) on demo
// installations of their own and gives each random input weighted like a person's, seeded, for a while, checking
// invariants all the time; writes a report of the steps, the states reached, the invariants checked and each
// failure with the seed and step that replay it. Exit status 0 when no invariant broke (faults known to be mended
// elsewhere, listed with --known, are reported and do not count), 1 when one did, 2 when the run could not be made.
//
//   soak --program TEEBOX --mkdemo MKDEMO [--work DIR] [--seed N] [--minutes M] [--steps N] [--machines N]
//        [--holes N] [--display :N] [--report FILE] [--known FILE] [--no-restarts] [--no-chaos]
//        [--calm] [--first round|range|highlights|saved|wander] [--modem-first]
//   --modem-first: the machines' first network game goes over the telephone line (else every second one does)
//   --calm: the person keeps to the roads more; --first: what the person sets out to do first (else the dice's)
//   --freeze-at STEP: the program is stopped by SIGSTOP at that step, which the hang check must find (a check of it)
//   --fault swing|hole-open|damage|modal (repeatable): a fault put into the run that an invariant must find (a check of
//   the invariants); --expect-faults: the run ends once each fault's invariant broke, and passes only if each did
//   soak --signature PICTURE.ppm    the title signature of a picture (for the table of known screens)
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "soak/player.h"
#include "support/demo_installation.h"
#include "support/runisolation.h"

namespace {

namespace fs = std::filesystem;
using soak::Clock;

// Asked to stop (SIGINT, SIGTERM): the run ends as at its time, its programs closed and the report written.
volatile sig_atomic_t gStop = 0;
void OnStop(int) { gStop = 1; }

struct Options {
  soak::Settings settings;
  std::string mkdemo;
  std::string demo;  // an installation to copy instead of making one
  std::string report;
  std::string known;
  double minutes = 0;
  uint64_t steps = 0;
  int holes = 2;
  bool modemFirst = false;
  bool expectFaults = false;
};

int Usage() {
  std::fprintf(stderr,
               "usage: soak --program TEEBOX (--mkdemo MKDEMO | --demo FOLDER) [--work DIR] [--seed N] [--minutes M]\n"
               "            [--steps N] [--machines 1-3] [--holes N] [--display :N] [--report FILE] [--known FILE]\n"
               "            [--no-restarts] [--no-chaos] [--calm] [--first round|range|highlights|saved|wander]\n"
               "            [--modem-first] [--freeze-at STEP] [--fault swing|hole-open|damage|modal]... [--expect-faults]\n"
               "       soak --signature PICTURE.ppm\n");
  return 2;
}

bool RunGenerator(const std::string& mkdemo, int holes, const fs::path& folder) {
  std::vector<std::string> args = {mkdemo, "--quiet", "--holes", std::to_string(holes), folder.string()};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, mkdemo.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The LAN game of the machines: the others wait in the LAN lobby, the first makes a game there, they join it and it
// tees off. Points of the 800 x 600 front end.
soak::Road LanRoad(bool host, const std::string& name) {
  soak::Road r;
  r.name = host ? "LAN game: host" : "LAN game: join";
  r.calm = true;
  // The game's type follows the mode last chosen: stroke play, which two machines' golfers can play.
  if (host) r.steps = soak::GameModeSteps(1);
  r.steps.push_back(soak::ClickStep(417, 482, "Main Menu", "Net connection screen opened", 30000, 2000));
  r.steps.push_back(soak::ClickStep(329, 289, "", "Net games lobby opened", 30000, 2500));
  if (host) {
    r.steps.push_back(soak::ClickStep(590, 70, "", "New game dialog opened", 20000, 2500));
    r.steps.push_back(soak::TypeStep(name));
    r.steps.push_back(soak::ClickStep(339, 392, "", "Clubhouse opened", 30000, 2000));
    r.steps.push_back(soak::WaitStep("Clubhouse player joined", 240000, 2000));
    r.steps.push_back(soak::ClickStep(200, 190, "", "", 20000, 2000));
    r.steps.push_back(soak::ClickStep(354, 215, "", "", 20000, 3000));
    r.steps.push_back(soak::ClickStep(585, 413, "", "Net round started", 120000, 1000));
  } else {
    r.steps.push_back(soak::WaitStep("Net game listed: " + name, 240000));
    r.steps.push_back(soak::ClickStep(420, 198, "", "", 20000, 2000));
    r.steps.push_back(soak::ClickStep(590, 70, "", "Clubhouse opened", 30000, 1000));
    r.steps.push_back(soak::WaitStep("Net round started", 300000));
  }
  return r;
}

// The same over the telephone line: the first machine hosts and waits for the call, the second dials it (the
// demo phone book's first number, which every machine answers under) and the round starts on both.
soak::Road ModemRoad(bool host) {
  soak::Road r;
  r.name = host ? "modem game: host" : "modem game: call";
  r.calm = true;
  if (host) r.steps = soak::GameModeSteps(1);
  r.steps.push_back(soak::ClickStep(417, 482, "Main Menu", "Net connection screen opened", 30000, 2000));
  r.steps.push_back(soak::ClickStep(329, 232, "", "Modem play opened", 30000, 2000));
  if (host) {
    r.steps.push_back(soak::ClickStep(650, 260, "", "Modem game dialog opened", 30000, 2000));
    r.steps.push_back(soak::ClickStep(300, 380, "", "Modem waiting for a call", 30000, 1000));
    r.steps.push_back(soak::WaitStep("Net round started", 300000));
  } else {
    // The call is made once the host waits for it (a call before that finds no answer), however long a loaded
    // machine takes over the host's course.
    soak::RoadStep dial = soak::ClickStep(590, 347, "", "Net round started", 240000, 1000);
    dial.peerLine = "Modem waiting for a call";
    r.steps.push_back(dial);
  }
  return r;
}

std::string Header(const Options& o) {
  std::ostringstream h;
  h << "# soak report\nseed " << o.settings.seed << ", " << o.settings.machines << " machine(s)"
    << (o.settings.lan ? " in a LAN game" : "") << ", " << (o.settings.display.empty() ? "headless" : "X display " + o.settings.display)
    << ", demo of " << o.holes << " hole(s)";
  if (o.minutes > 0) h << ", " << o.minutes << " minute(s)";
  for (const std::string& fault : o.settings.faults) h << ", fault " << fault;
  if (o.steps > 0) h << ", at most " << o.steps << " steps a machine";
  h << "\nprogram " << o.settings.program << "\nreplay: SOAK_STEPS=<the failure's step> SOAK_HOLES=" << o.holes
    << (o.settings.machines > 1 ? " SOAK_MACHINES=" + std::to_string(o.settings.machines) : "")
    << (o.settings.display.empty() ? "" : " SOAK_DISPLAY=" + o.settings.display.substr(o.settings.display.find(':') + 1))
    << " scripts/soak.sh 0 " << o.settings.seed << "\n";
  return h.str();
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGINT, OnStop);
  signal(SIGTERM, OnStop);
  Options o;
  o.settings.work = "soak-run";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--signature") {
      soak::Picture p;
      const std::string path = value();
      if (!p.Read(path)) return std::fprintf(stderr, "soak: %s is not a PPM picture\n", path.c_str()), 2;
      const std::string s = soak::TitleSignature(p);
      std::printf("%s  %s\n", s.c_str(), soak::ScreenOfSignature(s).c_str());
      return 0;
    }
    if (a == "--program") o.settings.program = value();
    else if (a == "--mkdemo") o.mkdemo = value();
    else if (a == "--demo") o.demo = value();
    else if (a == "--work") o.settings.work = value();
    else if (a == "--seed") o.settings.seed = std::strtoull(value().c_str(), nullptr, 0);
    else if (a == "--minutes") o.minutes = std::atof(value().c_str());
    else if (a == "--steps") o.steps = std::strtoull(value().c_str(), nullptr, 0);
    else if (a == "--machines") o.settings.machines = std::atoi(value().c_str());
    else if (a == "--holes") o.holes = std::atoi(value().c_str());
    else if (a == "--display") o.settings.display = value();
    else if (a == "--report") o.report = value();
    else if (a == "--known") o.known = value();
    else if (a == "--no-restarts") o.settings.restartPercent = 0;
    else if (a == "--no-chaos") o.settings.chaos = false;
    else if (a == "--first") o.settings.firstGoal = value();
    else if (a == "--calm") o.settings.calm = true;
    else if (a == "--modem-first") o.modemFirst = true;
    else if (a == "--freeze-at") o.settings.freezeAtStep = std::strtoull(value().c_str(), nullptr, 0);
    else if (a == "--fault") {
      const std::string fault = value();
      if (!soak::InvariantOfFault(fault)) return Usage();
      o.settings.faults.insert(fault);
    } else if (a == "--expect-faults") o.expectFaults = true;
    else return Usage();
  }
  if (o.settings.program.empty() || (o.mkdemo.empty() && o.demo.empty()) || o.settings.machines < 1 ||
      o.settings.machines > 3 || (o.minutes <= 0 && o.steps == 0))
    return Usage();
  o.settings.lan = o.settings.machines > 1;
  o.settings.holes = o.holes;
  std::error_code ec;
  fs::create_directories(o.settings.work, ec);
  o.settings.work = fs::absolute(o.settings.work);
  if (o.report.empty()) o.report = (o.settings.work / "report.txt").string();

  // The installation every machine starts from.
  fs::path master = o.demo;
  DemoCacheKey cache;
  if (master.empty() && std::getenv("TEEBOX_DEMO_CACHE") &&
      DemoCacheAt(cache, std::getenv("TEEBOX_DEMO_CACHE"), o.mkdemo)) {
    // The test run's cache of installations (the suite's short run): copied from there as the tests copy theirs.
    master = o.settings.work / "master";
    fs::remove_all(master, ec);
    mkdemo::DemoOptions options;
    options.holes = o.holes;
    std::string error;
    if (!WithCachedDemoInstallation(cache, options, error, [&](const fs::path& entry) {
          CopyDemoInstallation(entry, master, ec);
          return !ec;
        }))
      return std::fprintf(stderr, "soak: the demo could not be copied from the cache: %s\n", error.c_str()), 2;
  } else if (master.empty()) {
    master = o.settings.work / "master";
    if (!fs::exists(master / "DATA", ec)) {
      fs::remove_all(master, ec);
      if (!RunGenerator(o.mkdemo, o.holes, master)) return std::fprintf(stderr, "soak: the demo could not be made\n"), 2;
    }
  }

  soak::Report report;
  if (!o.known.empty()) report.SetKnown(soak::ReadKnownFaults(o.known));
  const PortLease ports(2);
  if (o.settings.lan && ports.base() == 0) return std::fprintf(stderr, "soak: no free LAN ports\n"), 2;
  std::vector<std::unique_ptr<soak::Input>> inputs;
  std::vector<std::unique_ptr<soak::Player>> players;
  for (int m = 0; m < o.settings.machines; ++m) {
    if (o.settings.display.empty())
      inputs.push_back(std::make_unique<soak::ScriptInput>());
    else
      inputs.push_back(std::make_unique<soak::XInput>(o.settings.display));
    players.push_back(std::make_unique<soak::Player>(o.settings, m, &report, inputs.back().get()));
    // The modem line's calls meet in a folder of the run's own; the demo phone book's first number is every
    // machine's.
    const std::vector<std::string> modem = {"WINAPI_MODEM_FOLDER=" + o.settings.work.string(),
                                            "WINAPI_MODEM_NUMBER=555-0101"};
    if (!players.back()->Install(master, o.settings.lan ? LanPortMap(ports) : "", modem))
      return std::fprintf(stderr, "soak: machine %d could not be installed\n", m), 2;
  }
  std::vector<soak::Player*> all;
  for (auto& p : players) all.push_back(p.get());
  for (auto& p : players) p->SetPeers(all);

  const Clock::time_point start = Clock::now();
  const auto end = start + std::chrono::milliseconds(static_cast<int64_t>(o.minutes * 60000));
  Clock::time_point nextLan = start + std::chrono::seconds(20);
  int lanGames = 0;
  bool gathering = false;
  Clock::time_point gatherSince{};
  std::fprintf(stderr, "soak: seed %llu, %d machine(s), work in %s\n", static_cast<unsigned long long>(o.settings.seed),
               o.settings.machines, o.settings.work.c_str());
  for (;;) {
    const Clock::time_point now = Clock::now();
    bool done = (o.minutes > 0 && now >= end) || gStop;
    if (o.steps > 0) {
      bool all = true;
      for (auto& p : players) all = all && p->Steps() >= o.steps;
      done = done || all;
    }
    if (o.expectFaults) {
      // Every fault found: the run has shown what it was to show.
      bool all = true;
      for (const std::string& fault : o.settings.faults) all = all && report.FailedAny(soak::InvariantOfFault(fault));
      done = done || all;
    }
    if (done) break;
    for (auto& p : players) p->Tick(now);
    // Now and then the machines meet in a LAN game: each goes back to the main menu and waits there for the others;
    // then the first hosts and the others join. Machines that do not all come within five minutes go on alone.
    bool playing = false;
    for (auto& p : players) playing = playing || p->InNetworkGame();
    if (o.settings.lan && playing && !gathering) nextLan = std::max(nextLan, now + std::chrono::minutes(2));
    if (o.settings.lan && now >= nextLan) {
      if (!gathering) {
        gathering = true;
        gatherSince = now;
        for (auto& p : players) p->Gather(true);
      }
      bool ready = true;
      for (auto& p : players) ready = ready && p->Gathered();
      if (ready) {
        // Typed without Shift, the name is listed in small letters.
        const std::string name = "game" + std::to_string(++lanGames);
        for (auto& p : players) p->Gather(false);
        // Every other game goes over the telephone line, between the first two machines.
        if ((lanGames + (o.modemFirst ? 1 : 0)) % 2 == 0) {
          players[0]->Walk(ModemRoad(true));
          players[1]->Walk(ModemRoad(false));
        } else {
          for (size_t m = 1; m < players.size(); ++m) players[m]->Walk(LanRoad(false, name));
          players[0]->Walk(LanRoad(true, name));
        }
        gathering = false;
        nextLan = now + std::chrono::seconds(30);
      } else if (now - gatherSince > std::chrono::minutes(5)) {
        for (auto& p : players) p->Gather(false);
        gathering = false;
        nextLan = now + std::chrono::minutes(1);
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  for (auto& p : players) p->Finish();
  uint64_t steps = 0;
  for (auto& p : players) steps += p->Steps();
  report.Write(o.report, Header(o), steps);
  std::fprintf(stderr, "soak: %s; report in %s\n", report.Summary(steps).c_str(), o.report.c_str());
  if (o.expectFaults) {
    int missed = 0;
    for (const std::string& fault : o.settings.faults) {
      const bool found = report.FailedAny(soak::InvariantOfFault(fault));
      std::fprintf(stderr, "soak: the fault \"%s\" %s \"%s\"\n", fault.c_str(), found ? "broke" : "DID NOT BREAK",
                   soak::InvariantOfFault(fault));
      missed += !found;
    }
    return missed ? 1 : 0;
  }
  return report.NewFailures() > 0 ? 1 : 0;
}
