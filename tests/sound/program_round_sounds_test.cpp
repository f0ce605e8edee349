// The real program (its providers and ProgramMain, headless) plays SEDGEFEN's second hole with its sounds on: Ada,
// the person at this machine, swings by script on the virtual clock and a computer golfer plays beside her. The
// host writes everything it played to a WAV file. The announcer's clips queued and the effects played for these
// shots (each swing's club sound at its impact and the ball's bounces and cup among them) match a golden list (the
// sound layer's draws fixed), and the WAV carries sound where each of them but the ball's soft thuds played.
// The same hole played on the real clock, from the intro on, as a person hears it: the device never runs dry for
// longer than 50 ms but where the machine held the whole program back longer than the program had learnt to bear,
// and the hole has no other silence the program did not ask for.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "app/gameapp.h"
#include "course/roster.h"
#include "demo.h"
#include "framework/core/services.h"
#include "frontend/frontend.h"
#include "golf/game.h"
#include "golf/player.h"
#include "roundui/powermeter.h"
#include "roundui/replay.h"
#include "roundui/roundturn.h"
#include "roundui/targeting.h"
#include "roundui/windind.h"
#include "sound/soundobject.h"
#include "support/childprocess.h"
#include "support/demo_installation.h"
#include "support/audiostarvation.h"
#include "support/holetwo.h"
#include "support/programthread.h"
#include "support/swing.h"
#include "support/runningprogram.h"
#include "platformlib/core/memclass.h"
#include "platformlib/sound/sndvoice.h"
#include "winapi/testing.h"
#include "mmsystem.h"
#include "windows.h"
#include "support/tempfolder.h"

namespace {

namespace fs = std::filesystem;
namespace wt = winapi::testing;

// The card page is modal: a task posted while it is up waits for it, so the question is kept short.

// The loops of the round (wind, gusts) and of the menus play at times of their own: they are not the shots'.
bool ShotSound(const std::string& name) {
  static const char* const kLoops[] = {"wind-22s.pat", "windgust.pat", "range.pat"};
  return std::none_of(std::begin(kLoops), std::end(kLoops), [&](const char* loop) { return name == loop; });
}

// The ball's replay sounds: soft thuds close together (a roll's bounces), each as loud as the ball is near, listed
// but not measured in the WAV.
bool BallSound(const std::string& name) {
  static const char* const kBall[] = {"landfway.pat", "landtrap.pat", "hitrough.pat", "landgren.pat",
                                      "hitpath.pat",  "inwater.pat",  "intocup1.pat", "intocup2.pat",
                                      "intocup3.pat", "hitbush.pat",  "hitlevs.pat",  "hitsign.pat", "hitpin.pat",
                                      "skipcup.pat",  "forenear.pat"};
  return std::any_of(std::begin(kBall), std::end(kBall), [&](const char* ball) { return name == ball; });
}

// Mixed output in hundredths of a second from the start of the sound system: the WAV's frames at the device's rate.
struct Wav {
  int rate = 0;
  std::vector<int16_t> samples;  // interleaved left, right
};

bool ReadWav(const std::string& path, Wav* wav, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), {});
  const auto u32 = [&](size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24; };
  const auto u16 = [&](size_t at) { return static_cast<uint32_t>(b[at] | b[at + 1] << 8); };
  if (b.size() < 44 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVEfmt ", 8) != 0 ||
      std::memcmp(b.data() + 36, "data", 4) != 0) {
    *error = path + ": not a WAV file of the host's layout (" + std::to_string(b.size()) + " bytes)";
    return false;
  }
  if (u16(20) != 1 || u16(22) != 2 || u16(34) != 16) {
    *error = path + ": not 16-bit stereo PCM";
    return false;
  }
  const uint32_t bytes = u32(40);
  if (44 + static_cast<size_t>(bytes) > b.size()) {
    *error = path + ": the data chunk claims " + std::to_string(bytes) + " bytes, the file holds " +
             std::to_string(b.size() - 44);
    return false;
  }
  wav->rate = static_cast<int>(u32(24));
  wav->samples.resize(bytes / 2);
  for (size_t i = 0; i < wav->samples.size(); ++i) wav->samples[i] = static_cast<int16_t>(u16(44 + 2 * i));
  return true;
}

// The root mean square of both channels over frames [from, to).
double Rms(const Wav& wav, size_t from, size_t to) {
  to = std::min(to, wav.samples.size() / 2);
  if (from >= to) return 0.0;
  double sum = 0.0;
  for (size_t i = 2 * from; i < 2 * to; ++i) sum += static_cast<double>(wav.samples[i]) * wav.samples[i];
  return std::sqrt(sum / static_cast<double>(2 * (to - from)));
}

// The device has played the program's mix up to `hundredths` from the sound system's start (the silence it ran dry
// for not counted).
bool MixHeardUpTo(uint32_t hundredths) {
  wt::HostAudioData audio;
  if (!wt::HostAudio(&audio)) return false;
  uint64_t dry = 0;
  for (const wt::HostAudioDry& d : audio.dry) dry += d.frames;
  return audio.samples.size() / 2 - dry >= static_cast<uint64_t>(hundredths) * static_cast<uint64_t>(audio.rate) / 100;
}

// The round by script; the child's findings, line by line: "shot ...", "queue folder/clip", "play name tick length",
// "start tick", "card ...".
std::string PlayHoleTwo(const std::string& demo) {
  std::ostringstream log;
  RunningProgram program(demo, demo + "/registry.txt");
  EXPECT_TRUE(program.Started(30000));
  EXPECT_TRUE(WaitUntil(MainMenuUp));
  size_t playedFrom = 0, queuedFrom = 0;
  EXPECT_TRUE(OnProgramThread([&] {
    // The idle sounds fall due at times that depend on how fast the machine runs: their draws (and the
    // announcer's) come from a fixed answer, never from the game's generator, which the shots read.
    SoundEnv().random31 = [] { return 0x2345u; };
  }));
  // The round's sounds are those from its tee-off on: how long the menu stood before it, and so which of the menu's
  // own sounds fell due, depends on the machine.
  EXPECT_TRUE(OnProgramThread([&] {
    {
      std::lock_guard<std::recursive_mutex> hold(Sound().lock);
      playedFrom = Sound().played.size();
      queuedFrom = Sound().queued.size();
    }
    TeeOffOnHoleTwo();
  }));
  // The device runs dry once before the round, as a machine that kept the audio thread waiting in the menus leaves
  // it: the round is played with the most look-ahead, the mix standing furthest ahead of the device at the card.
  {
    wt::HostAudioData audio;
    EXPECT_TRUE(wt::HostAudio(&audio));
    wt::HostAudioStarve(static_cast<uint64_t>(audio.rate) * 2 / 5);
  }
  bool cardShown = false;
  for (int shot = 0; shot < 20 && !cardShown; ++shot) {
    const bool ready = WaitUntil([&] { return ScoreCardPagesShown() > 0 || AskAwaitingSwing(); }, 120000);
    EXPECT_TRUE(ready) << "shot " << shot;
    if (!ready || (cardShown = ScoreCardPagesShown() > 0)) break;
    EXPECT_TRUE(OnProgramThread(
        [&] {
          if (!wt::VirtualClockOn()) {
            wt::UseVirtualClock(true, timeGetTime());
            // The hole as the virtual clock plays it, from the first swing on: its sound is listened to for gaps.
            log << "swings from tick " << serverTicks << "\n";
          }
          wt::SetVirtualWaitGrace(0);
          TGame* g = CurrentGame();
          TPlayer* p = g->players->GetPlayer(0);
          // Each swing starts from its own seed, the hole's wind and the arc laid out for the ball's place.
          Svc().scene->SeedRandom15(7 + shot);
          g->SetupWind();
          if (WindIndicator) WindIndicator->nextRedraw = timeGetTime();
          if (TargetingArcEventHandler* h = CurrentTargetingHandler) {
            h->FollowShot();
            UpdateTargeting(h, 0, 0, 0, 1);
          }
          log << "shot " << shot << " hole " << g->state.hole + 1 << " club " << int(p->currentClub);
          // The third press as the needle comes back through the accuracy mark (the meter reaches it about 2.2 s
          // after the start at this power): a clean strike, not a miss of the window.
          wt::StartInputScript(ThreeClicks(1350, 2200), 1);
          Svc().round->InRoundOnKeyPress(' ');
          wt::StopInputScript();
          char text[96];
          std::snprintf(text, sizeof text, " rest %.3f %.3f", p->ball.position.x, p->ball.position.y);
          log << " marks " << PowerMeter->powerMark << " " << PowerMeter->accuracyMark << " frames "
              << GetReplayFrameCount() << text;
          // The computer golfer's strokes on the hole so far.
          uint32_t strokes = 0;
          if (TPlayer* orla = g->players->GetPlayer(1))
            orla->GetHoleScore(g->state.round, g->state.hole, &strokes, nullptr);
          log << " orla " << (strokes & ~kScoreMarker) << "\n";
          Svc().round->InRoundOnKeyPress(VK_RETURN);
          // The computer golfer plays next, from a seed of its own.
          Svc().scene->SeedRandom15(100 + shot);
        },
        // (each tick of the virtual clock waits for the audio thread's pass: a loaded machine takes minutes)
        300000));
  }
  if (!cardShown) cardShown = WaitUntil([] { return ScoreCardPagesShown() > 0; }, 120000);
  EXPECT_TRUE(cardShown);
  uint32_t cardTick = 0;
  // The card's page is modal and closes itself after half a minute of the clock: the read runs once it has gone,
  // after every tick of that wait has waited for the audio thread's pass (long on a loaded machine): waited for to
  // its end, the child's own limit ends a program that hangs there.
  EXPECT_TRUE(OnProgramThread([&] { cardTick = serverTicks; }, kUntilDone));
  log << "card at tick " << cardTick << "\n";
  // The sound mixed up to the card is queued ahead of the device (longer on a machine that kept the audio thread
  // waiting): it is heard before the program ends, which drops what is still queued. The device plays as the
  // virtual clock moves, and after the card the idle program no longer moves it: the test does, a timer tick at a
  // time (each wakes the audio thread and waits for its pass).
  uint32_t soundStart = 0;
  EXPECT_TRUE(OnProgramThread([&] { soundStart = Sound().startTick; }, 120000));
  EXPECT_TRUE(WaitUntil(
      [&] {
        if (MixHeardUpTo(cardTick - soundStart)) return true;
        wt::AdvanceClock(10);
        return false;
      },
      120000))
      << "the device did not play up to the card";
  keybd_event(VK_RETURN, 0x1C, 0, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  keybd_event(VK_RETURN, 0x1C, KEYEVENTF_KEYUP, 0);
  // The round's end brings the main menu back (its own sounds are not the shots').
  EXPECT_TRUE(WaitUntil(MainMenuUp, 60000));
  log << "card " << LastCardGolferRow() << "\n";
  EXPECT_EQ(program.Close(), 0);
  // The program has ended: nothing else touches the sound layer's records.
  const SoundModule& s = Sound();
  log << "start " << s.startTick << "\n";
  for (size_t i = queuedFrom; i < s.queued.size(); ++i) log << "queue " << s.queued[i] << "\n";
  for (size_t i = playedFrom; i < s.played.size() && i < s.playedAt.size(); ++i)
    log << "play " << s.played[i] << " " << s.playedAt[i].tick << " " << s.playedAt[i].length << " "
        << int(s.playedAt[i].volume) << " " << int(s.playedAt[i].pan) << "\n";
  return log.str();
}

struct Played {
  std::string name;
  uint32_t tick = 0;
  int32_t length = 0;
  int volume = 0, pan = 0;
};

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The round of `play` on a fresh two-hole demo installation with the announcer, in a child process on the null
// device (no sound card, even with a display), everything played written to <root>/round.wav; the child's findings.
// TEEBOX_KEEP_RUN=1 keeps the installation, the WAV, its notes and the log to be listened to and measured: moved
// aside, since the installation itself goes when the test program ends.
void KeepOrRemove(const std::string& root) {
  // A failed run is kept as well: its WAV, the device's notes and the program's log tell what happened.
  if (const char* keep = std::getenv("TEEBOX_KEEP_RUN");
      (!keep || std::string(keep) != "1") && !::testing::Test::HasFailure()) {
    fs::remove_all(root);
    return;
  }
  std::error_code ec;
  fs::rename(root, root + "-kept", ec);
  std::printf("kept %s\n", ec ? root.c_str() : (root + "-kept").c_str());
}

std::string PlayedInChild(const char* name, const std::function<std::string(const std::string&)>& play,
                          std::string* root, std::string* wavPath) {
  std::string pattern = TempFolderPattern(name);
  *root = mkdtemp(pattern.data());
  mkdemo::DemoOptions options;
  options.holes = 2;
  options.commentary = true;
  std::string error;
  if (!MakeDemoInstallationCached(*root, options, error)) {
    ADD_FAILURE() << error;
    return {};
  }
  *wavPath = *root + "/round.wav";
  const std::string logPath = *root + "/round.log", demo = *root, wav = *wavPath;
  RunInChildProcess(
      [&] {
        setenv("WINAPI_AUDIO_FILE", wav.c_str(), 1);
        setenv("WINAPI_AUDIO", "null", 1);
        const std::string log = play(demo);
        std::ofstream(logPath) << log;
      },
      900000);
  const std::string log = ReadText(logPath);
  std::printf("%s", log.c_str());
  return log;
}

TEST(ProgramRoundSounds, HoleTwoQueuesTheGoldenClipsAndTheWavCarriesEachOfThem) {
  std::string root, wavPath, error;
  const std::string log = PlayedInChild("teebox_roundsounds", PlayHoleTwo, &root, &wavPath);
  ASSERT_NE(log.find("card "), std::string::npos) << "the round did not reach its card:\n" << log;
  // Every swing of Ada's caught the needle inside the accuracy window: the round is played, not flubbed.
  {
    std::istringstream shots(log);
    for (std::string line; std::getline(shots, line);) {
      int shot = 0, hole = 0, club = 0, power = 0, accuracy = 0;
      if (std::sscanf(line.c_str(), "shot %d hole %d club %d marks %d %d", &shot, &hole, &club, &power, &accuracy) == 5) {
        EXPECT_LT(std::abs(accuracy), kMeterWindow) << line;
      }
    }
  }

  // The trace: the clips queued, the announcer's lines played and the shots' sounds played, each in order. When a
  // line starts beside the shot's sounds hangs on the audio thread's pace (a line waits for the one before it to
  // end), so the two are listed apart. A pre-shot line (the hole's introductions among them) is chosen only while
  // the announcer is silent as the shot begins, which hangs on that pace too: those are listed apart again, sorted,
  // at the end, and a run may leave some of them out.
  std::istringstream lines(log);
  std::string line, queued, spoken, sounds;
  std::vector<std::string> preShot;
  std::set<std::string> clipSamples, preShotSamples;
  std::vector<Played> played;
  uint32_t startTick = 0;
  const auto isPreShot = [](const std::string& queue) {
    return queue.find("data|sounds|preshot/") != std::string::npos || queue.find("data|courses|") != std::string::npos;
  };
  std::string lastSound;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind == "start") words >> startTick;
    if (kind == "queue") {
      std::string sample = line.substr(line.rfind('/') + 1);
      for (char& c : sample) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      (isPreShot(line) ? preShotSamples : clipSamples).insert(sample + ".pat");
      if (isPreShot(line)) preShot.push_back(line);
      else queued += line + "\n";
    }
    if (kind == "play") {
      Played p;
      words >> p.name >> p.tick >> p.length >> p.volume >> p.pan;
      if (!ShotSound(p.name)) continue;
      played.push_back(p);
      if (preShotSamples.count(p.name)) {
        preShot.push_back("play " + p.name);
      } else if (clipSamples.count(p.name)) {
        spoken += "play " + p.name + "\n";
      } else {
        // A sound asked for again while it still plays is not started twice, and whether it still plays hangs on
        // the audio thread's pace: a repeat in a row (two quick bounces) counts once in the list.
        if (p.name != lastSound) sounds += "play " + p.name + "\n";
        lastSound = p.name;
      }
    }
  }
  std::sort(preShot.begin(), preShot.end());
  static const char kPreShotHead[] = "pre-shot lines, in any order:\n";
  std::string trace = queued + "announcer's lines played:\n" + spoken + "the shots' sounds:\n" + sounds + kPreShotHead;
  std::string preShotTrace;
  for (const std::string& l : preShot) preShotTrace += l + "\n";
  EXPECT_GT(played.size(), 0u) << log;
  // The announcer speaks during the flights and after the shots: in-flight lines start with the golfer's strike and
  // an after-shot line (the tee shot's, a lie's, a putt's) follows its flight.
  for (const char* clip : {"play ftee6.pat", "play at4fai46.pat", "play offair5.pat", "play apgbog2.pat"})
    EXPECT_NE(spoken.find(std::string(clip) + "\n"), std::string::npos) << clip << " was not heard:\n" << spoken;
  const std::string golden = std::string(TEEBOX_SOURCE_DIR) + "/tests/golden/sound/round_hole2_clips.txt";
  if (const char* update = std::getenv("TEEBOX_UPDATE_GOLDEN"); update && std::string(update) == "1") {
    std::ofstream(golden) << trace << preShotTrace;
  } else {
    const std::string whole = ReadText(golden);
    const size_t head = whole.find(kPreShotHead);
    ASSERT_NE(head, std::string::npos) << golden << " has no line \"" << kPreShotHead << "\"";
    const std::string expected = whole.substr(0, head + std::strlen(kPreShotHead));
    // Every pre-shot line of the run is one the golden run chose, as often at most, and each one queued was heard.
    std::multiset<std::string> allowed, seen, queuedPreShot, heardPreShot;
    std::istringstream golds(whole.substr(expected.size()));
    for (std::string l; std::getline(golds, l);) allowed.insert(l);
    for (const std::string& l : preShot) {
      EXPECT_LT(seen.count(l), allowed.count(l)) << "pre-shot line not in " << golden << ": " << l << "\n" << preShotTrace;
      seen.insert(l);
      if (l.rfind("play ", 0) == 0) {
        heardPreShot.insert(l);
      } else {
        std::string sample = l.substr(l.rfind('/') + 1);
        for (char& c : sample) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        queuedPreShot.insert("play " + sample + ".pat");
      }
    }
    EXPECT_EQ(heardPreShot, queuedPreShot) << "a pre-shot line queued was not heard, or one was heard twice";
    // The first tee shot begins with the announcer silent: the hole's introduction is always said.
    EXPECT_EQ(queuedPreShot.count("play teeh023.pat"), 1u) << preShotTrace;
    if (trace != expected) {
      // The first line that differs, with its number, before both lists.
      std::istringstream a(expected), b(trace);
      std::string ea, eb;
      int n = 1;
      while (true) {
        const bool ha = static_cast<bool>(std::getline(a, ea)), hb = static_cast<bool>(std::getline(b, eb));
        if (!ha && !hb) break;
        if (!ha || !hb || ea != eb) {
          ADD_FAILURE() << "clip list differs from " << golden << " at line " << n << ": expected \""
                        << (ha ? ea : "(end)") << "\", got \"" << (hb ? eb : "(end)") << "\"\n--- expected\n"
                        << expected << "--- got\n" << trace;
          break;
        }
        ++n;
      }
    }
  }

  // The ball's sounds are placed where the ball is: a bounce far down the fairway from the golfer's view is faint
  // (the clubs play at the bank's own volume), and they come from the ball's side of the picture.
  int faintest = 127, offCentre = 0, ballSounds = 0;
  for (const Played& p : played) {
    if (!BallSound(p.name)) continue;
    ++ballSounds;
    faintest = std::min(faintest, p.volume);
    offCentre += p.pan != 64;
  }
  // How many bounces are heard hangs on the audio thread's pace (one asked for while the last still sounds is not
  // started again): enough of them to judge.
  ASSERT_GE(ballSounds, 8);
  EXPECT_LT(faintest, 30);
  EXPECT_GT(offCentre, 0);

  // The WAV holds the sound system's output from its start, a hundredth after a hundredth: a voice started at server
  // tick t sounds from frame (t - start) x rate / 100. Each shot's sound is heard in its window: its first half
  // second (or its length), louder than the same length before it.
  Wav wav;
  ASSERT_TRUE(ReadWav(wavPath, &wav, &error)) << error;
  ASSERT_GT(wav.rate, 0);
  // Where the device ran dry (before the swings, on the real clock) the WAV holds silence the mix did not make, and
  // the mix's frames after it lie that much later.
  std::vector<std::pair<size_t, size_t>> dry;
  {
    std::ifstream in(wavPath + ".dry");
    ASSERT_TRUE(in.good()) << "no record of where the device ran dry beside " << wavPath;
    for (size_t at = 0, length = 0; in >> at >> length;) dry.emplace_back(at, length);
  }
  const auto frameOf = [&](uint32_t tick) {
    const size_t mixed = static_cast<size_t>(tick - startTick) * wav.rate / 100;
    size_t silence = 0;
    for (const auto& [at, length] : dry) {
      if (at - silence > mixed) break;
      silence += length;
    }
    return mixed + silence;
  };
  for (const Played& p : played) {
    ASSERT_GE(p.tick, startTick) << p.name;
    if (BallSound(p.name)) continue;
    const int32_t hundredths = p.length > 0 ? std::min(p.length, 50) : 50;
    const size_t from = frameOf(p.tick), to = frameOf(p.tick + static_cast<uint32_t>(hundredths));
    EXPECT_LE(to, wav.samples.size() / 2) << p.name << " at tick " << p.tick << " lies past the WAV's end ("
                                          << wav.samples.size() / 2 << " frames)";
    const double window = Rms(wav, from, to);
    // The same length just before the sound: the loops of the round and whatever else played then.
    const size_t span = to - from;
    const double before = Rms(wav, from > span ? from - span : 0, from);
    std::printf("heard %s at %zu: RMS %.0f, before it %.0f\n", p.name.c_str(), from, window, before);
    // The wind's loop plays all along (RMS about 1200, a gust about 3000); a clip at full volume stands out of it.
    // A spoken line may open on a breath or a soft syllable: its loudest quarter second within its first second
    // counts.
    const int32_t spoken = p.length > 0 ? std::min(p.length, 100) : 100;
    double loudest = window;
    for (int32_t at = 0; at + 25 <= spoken; at += 5)
      loudest = std::max(loudest, Rms(wav, frameOf(p.tick + static_cast<uint32_t>(at)),
                                      frameOf(p.tick + static_cast<uint32_t>(at + 25))));
    EXPECT_GT(loudest, 2500.0) << p.name << " at tick " << p.tick << " (frames " << from << " to " << to
                             << ") is not heard: RMS " << window << " (loudest quarter second " << loudest << "), before it "
                             << before;
    // A sound that starts while another of the shot's is still sounding (a club's strike over the announcer) has no
    // quiet span before it to stand out of.
    const bool overlaps = std::any_of(played.begin(), played.end(), [&](const Played& q) {
      return &q != &p && q.tick < p.tick &&
             (q.length < 0 || q.tick + static_cast<uint32_t>(q.length) > p.tick - static_cast<uint32_t>(hundredths));
    });
    // Nor has one that follows a line or a crowd's cheer (kept apart from this list) still sounding: the span before
    // it is louder than the wind's loop and its gusts.
    if (!overlaps && before < 2500.0) {
      EXPECT_GT(loudest, 1.3 * before) << p.name << " at tick " << p.tick << " is no louder than what played before it";
    }
  }
  // From the first swing to the card the round's loops (the wind, the crowd's murmur) sound all along: no 20 ms of
  // the hole is silent for longer than 50 ms (the program asked for no silence there, and a device that ran dry, or
  // a block left out, would leave one).
  uint32_t swingsFrom = 0, cardAt = 0;
  ASSERT_EQ(std::sscanf(log.c_str() + log.find("swings from tick "), "swings from tick %u", &swingsFrom), 1) << log;
  ASSERT_EQ(std::sscanf(log.c_str() + log.find("card at tick "), "card at tick %u", &cardAt), 1) << log;
  ASSERT_GT(cardAt, swingsFrom + 1000) << "the hole lasted more than 10 s of sound";
  ASSERT_LE(frameOf(cardAt), wav.samples.size() / 2) << "the WAV ends before the card";
  const size_t window = static_cast<size_t>(wav.rate) / 50;
  size_t silent = 0, longest = 0, longestEnd = 0;
  for (size_t f = frameOf(swingsFrom); f + window <= frameOf(cardAt); f += window) {
    int peak = 0;
    for (size_t i = 2 * f; i < 2 * (f + window); ++i) peak = std::max(peak, std::abs(static_cast<int>(wav.samples[i])));
    silent = peak < 30 ? silent + 1 : 0;
    if (silent > longest) longest = silent, longestEnd = f + window;
  }
  std::printf("hole from tick %u to %u: the longest silence %zu ms\n", swingsFrom, cardAt, longest * 20);
  EXPECT_LE(longest * 20, 50u) << "silent for " << longest * 20 << " ms until frame " << longestEnd;
  KeepOrRemove(root);
}

// Frames the host's device has played so far (the WAV's length, silence it ran dry included), counted without a copy
// of them that would hold the audio thread off the device.
size_t FramesHeard() { return static_cast<size_t>(wt::HostAudioCounted().frames); }

// Frames played and frames queued behind them: what is queued was mixed already, before now.
std::pair<size_t, size_t> FramesHeardAndQueued() {
  const wt::HostAudioCounts counts = wt::HostAudioCounted();
  return {static_cast<size_t>(counts.frames), static_cast<size_t>(counts.queuedFrames)};
}

// The round by script on the real clock, from the intro on; the child's findings: "swings from frame F ms M", "card
// at frame F ms M" (the WAV's frame and the real clock's milliseconds then), "shot N ...". The device notes its
// feeding threads' processor times beside the WAV.
std::string PlayHoleTwoOnTheRealClock(const std::string& demo) {
  std::ostringstream log;
  const auto start = std::chrono::steady_clock::now();
  const auto ms = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  };
  setenv("WINAPI_AUDIO_SCHED", "1", 1);
  RunningProgram program(demo, demo + "/registry.txt", true, {"/NODEMO"});
  EXPECT_TRUE(program.Started(60000));
  EXPECT_TRUE(WaitUntil(MainMenuUp, 180000));
  log << "menu up at frame " << FramesHeard() << " ms " << ms() << "\n";
  EXPECT_TRUE(OnProgramThread([] { TeeOffOnHoleTwo(); }));
  bool cardShown = false;
  for (int shot = 0; shot < 20 && !cardShown; ++shot) {
    const bool ready = WaitUntil([&] { return ScoreCardPagesShown() > 0 || AskAwaitingSwing(); }, 180000);
    EXPECT_TRUE(ready) << "shot " << shot;
    if (!ready || (cardShown = ScoreCardPagesShown() > 0)) break;
    if (shot == 0) {
      const auto [heard, queued] = FramesHeardAndQueued();
      log << "swings from frame " << heard << " ms " << ms() << " queued " << queued << "\n";
    }
    EXPECT_TRUE(OnProgramThread(
        [&] {
          TGame* g = CurrentGame();
          TPlayer* p = g->players->GetPlayer(0);
          Svc().scene->SeedRandom15(7 + shot);
          if (TargetingArcEventHandler* h = CurrentTargetingHandler) {
            h->FollowShot();
            UpdateTargeting(h, 0, 0, 0, 1);
          }
          // The presses fall due on the real clock, as a person's do: a busy machine may strike the ball less well.
          wt::StartInputScript(ThreeClicks(1350, 2200), 0);
          Svc().round->InRoundOnKeyPress(' ');
          wt::StopInputScript();
          log << "shot " << shot << " club " << int(p->currentClub) << " marks " << PowerMeter->powerMark << " "
              << PowerMeter->accuracyMark << "\n";
          Svc().round->InRoundOnKeyPress(VK_RETURN);
          Svc().scene->SeedRandom15(100 + shot);
        },
        180000));
  }
  if (!cardShown) cardShown = WaitUntil([] { return ScoreCardPagesShown() > 0; }, 180000);
  EXPECT_TRUE(cardShown);
  log << "card at frame " << FramesHeard() << " ms " << ms() << "\n";
  // The card is counted before its page waits for the person (a press before then is not its own): clicks on a
  // bare corner, held as a person's are, until the main menu is back, close each page the round's end shows.
  EXPECT_TRUE(WaitUntil(
      [] {
        if (MainMenuUp()) return true;
        wt::HostMouse(2, 2, 1, true);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        wt::HostMouse(2, 2, 1, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        return false;
      },
      90000));
  log << "menu at frame " << FramesHeard() << " ms " << ms() << "\n";
  EXPECT_EQ(program.Close(), 0);
  log << "closed ms " << ms() << "\n";
  EXPECT_STREQ(wt::HostAudioDriver(), "");
  return log.str();
}

// Silent stretches of the WAV longer than 50 ms (20 ms windows whose loudest sample stays under 30): first frame and
// length, in frames.
std::vector<std::pair<size_t, size_t>> Silences(const Wav& wav, size_t from, size_t to) {
  std::vector<std::pair<size_t, size_t>> silences;
  const size_t window = static_cast<size_t>(wav.rate) / 50;
  size_t runFrom = 0, run = 0;
  for (size_t f = from; f + window <= to; f += window) {
    int peak = 0;
    for (size_t i = 2 * f; i < 2 * (f + window); ++i) peak = std::max(peak, std::abs(static_cast<int>(wav.samples[i])));
    if (peak < 30) {
      if (run++ == 0) runFrom = f;
      continue;
    }
    if (run * 20 > 50) silences.emplace_back(runFrom, run * window);
    run = 0;
  }
  if (run * 20 > 50) silences.emplace_back(runFrom, run * window);
  return silences;
}

// The device's run-dry stretches in a WAV written on the real clock, told apart by its feeding threads' notes.
struct DryStretches {
  Wav wav;
  std::vector<std::pair<size_t, size_t>> dry;      // first frame and frames, where the device ran dry
  std::vector<std::pair<size_t, size_t>> excused;  // the parts of them that were not the program's doing
  std::vector<std::string> blamed;                 // each stretch with more than 50 ms of the program's doing
  std::vector<std::string> notHeldUp;  // each with more than 50 ms in which the feeding was not held up, heard or not
  std::vector<std::pair<uint64_t, uint64_t>> waited;  // where the feeding waited for a processor, whoever held it
};

// A run-dry stretch is not the program's doing where it fell in silence the program queued on both sides (nothing a
// person could hear was cut), nor for as long as the machine held the feeding back while the program did not run (the
// longest wait for a processor of a feeding thread, the audio thread itself or the holder of the sound lock it sleeps
// on, less what the process's other threads ran meanwhile): then the program could not have served sooner. Where the
// thread ran, slept while the rest of the program ran, or waited for a processor that the program's own threads held
// (its frame loop crowding out the audio thread), the device ran dry by the program's doing, and more than 50 ms of
// that is blamed.
DryStretches ReadDryStretches(const std::string& wavPath) {
  DryStretches d;
  std::string error;
  if (!ReadWav(wavPath, &d.wav, &error) || d.wav.rate <= 0) {
    ADD_FAILURE() << error;
    return d;
  }
  const Wav& wav = d.wav;
  const size_t frames = wav.samples.size() / 2;
  {
    std::ifstream in(wavPath + ".dry");
    if (!in.good()) ADD_FAILURE() << "no record of where the device ran dry beside " << wavPath;
    for (size_t at = 0, length = 0; in >> at >> length;) d.dry.emplace_back(at, length);
  }
  AudioFeed feed;
  if (!ReadAudioFeed(ReadText(wavPath + ".sched"), &feed, &error)) ADD_FAILURE() << wavPath << ".sched: " << error;
  const long audioThread = AudioFeeder(feed, "audio");
  if (!audioThread) ADD_FAILURE() << "the audio thread never fed the device (" << feed.notes.size() << " notes)";
  // Where the feeding waited for a processor whoever held it (printed), and the part of that the machine held it back
  // while the program did not run (excused): a wait while the program's own threads held the processors is heard
  // all the same.
  d.waited = AudioFeedStarved(feed, audioThread, wav.rate);
  const auto& feederStarved = d.waited;
  const auto starved = AudioFeedersHeldBack(feed, wav.rate);
  const auto msOf = [&](size_t f) { return static_cast<double>(f) * 1000.0 / wav.rate; };
  const size_t edge = static_cast<size_t>(wav.rate) / 50;
  const auto quiet = [&](size_t from, size_t to) {
    for (size_t i = 2 * from; i < 2 * to; ++i)
      if (std::abs(static_cast<int>(wav.samples[i])) >= 30) return false;
    return true;
  };
  for (const auto& [at, length] : d.dry) {
    EXPECT_LE(at + length, frames);
    if (msOf(length) <= 50.0) continue;
    const size_t waited = FramesWithin(at, length, starved);
    const std::string what = "the device ran dry for " + std::to_string(msOf(length)) + " ms at " +
                             std::to_string(msOf(at) / 1000) + " s, " + std::to_string(msOf(length - waited)) +
                             " ms of it while the machine did not hold the feeding back (" +
                             std::to_string(msOf(FramesWithin(at, length, feederStarved))) +
                             " ms the feeding waited for a processor, whoever held it)";
    if (msOf(length - waited) > 50.0) d.notHeldUp.push_back(what);
    // Where the stream starts nothing was queued yet, so nothing came late: it counts as quiet before.
    if ((at == 0 || (at >= edge && quiet(at - edge, at))) && at + length + edge <= frames &&
        quiet(at + length, at + length + edge)) {
      std::printf("ran dry at %.2f s for %.0f ms in silence the program queued on both sides\n", msOf(at) / 1000,
                  msOf(length));
      d.excused.emplace_back(at, length);
      continue;
    }
    for (const auto& [from, n] : starved) {
      const size_t a = std::max(at, from), b = std::min(at + length, from + n);
      if (b > a) d.excused.emplace_back(a, b - a);
    }
    std::printf("ran dry at %.2f s for %.0f ms, %.0f ms of it excused (a feeder waiting for a processor while the "
                "program did not run); the feeding waited for one %.0f ms of it, whoever held it\n",
                msOf(at) / 1000, msOf(length), msOf(waited), msOf(FramesWithin(at, length, feederStarved)));
    if (msOf(length - waited) > 50.0) d.blamed.push_back(what);
  }
  size_t all = 0, longest = 0, excused = 0;
  for (const auto& [at, length] : d.dry) all += length, longest = std::max(longest, length);
  for (const auto& [at, length] : d.excused) excused += length;
  std::printf("WAV %.1f s; the device ran dry %zu times, %.0f ms in all, the longest %.0f ms, %.0f ms of it excused; "
              "the feeding was held up waiting for a processor %.0f ms in all, while the program did not run %.0f ms "
              "(%zu notes)\n",
              msOf(frames) / 1000, d.dry.size(), msOf(all), msOf(longest), msOf(excused),
              msOf(FramesWithin(0, frames, feederStarved)), msOf(FramesWithin(0, frames, starved)),
              feed.notes.size());
  return d;
}

// On the real clock the null device plays as a sound card does, whether or not anything is queued: the program's
// sound service must keep ahead of it however busy the machine. The intro, the menu and the hole are played by
// script and the WAV (with the stretches where the device ran dry and the audio thread's processor times beside it)
// is measured: no stretch ran dry for more than 50 ms by the program's doing, the silences over 50 ms are the
// program's own (between the intro's sounds, where it queued silence), none falls in the hole, where the round's
// loops sound all along, and the WAV lasts as long as the clock ran. A loaded machine may leave the audio thread
// unrun, ready, for longer than anything queued lasts (seen: 4.6 s); the program cannot hear that coming, and the
// device's notes of the thread's wait for a processor excuse it. The run-dry stretches of the program's own once seen
// beside two busy loops (50-250 ms, at the moments the host's capture grew) are mended. Among twelve other tests on
// eight cores one run ran dry 406 ms, 150 of them with the audio thread not waiting for a processor itself (asleep,
// as on a lock whose holder waits for one; the notes then held each feeder's times at its own notes only): the notes
// hold at each look the whole process's time and every feeder's (the other feeders' as last read by the device's own
// reader, which keeps those reads off the feeding thread), and a feeder's wait while the program did not run is
// excused as well. What was excused, and on which ground, is printed with each stretch.
TEST(ProgramRoundSounds, OnTheRealClockTheDeviceNeverRunsDryAndTheHoleHasNoSilence) {
  std::string root, wavPath;
  const std::string log = PlayedInChild("teebox_realclocksounds", PlayHoleTwoOnTheRealClock, &root, &wavPath);
  size_t swingsFrom = 0, cardAt = 0;
  long swingsMs = 0, cardMs = 0;
  ASSERT_NE(log.find("swings from frame "), std::string::npos) << log;
  ASSERT_NE(log.find("card at frame "), std::string::npos) << log;
  size_t swingQueued = 0;
  ASSERT_EQ(std::sscanf(log.c_str() + log.find("swings from frame "), "swings from frame %zu ms %ld queued %zu",
                        &swingsFrom, &swingsMs, &swingQueued),
            3);
  ASSERT_EQ(std::sscanf(log.c_str() + log.find("card at frame "), "card at frame %zu ms %ld", &cardAt, &cardMs), 2);
  const DryStretches d = ReadDryStretches(wavPath);
  const Wav& wav = d.wav;
  ASSERT_GT(wav.rate, 0);
  const size_t frames = wav.samples.size() / 2;
  ASSERT_LE(cardAt, frames);
  ASSERT_GT(cardAt, swingsFrom + static_cast<size_t>(wav.rate) * 10) << "the hole lasted more than 10 s";
  for (const std::string& blamed : d.blamed) ADD_FAILURE() << blamed;
  const auto msOf = [&](size_t f) { return static_cast<double>(f) * 1000.0 / wav.rate; };
  // Each silence over 50 ms of the whole run, told apart by the device's record: what of it ran dry, excused or not.
  for (const auto& [at, length] : Silences(wav, 0, frames)) {
    const size_t ranDry = FramesWithin(at, length, d.dry), excused = FramesWithin(at, length, d.excused);
    std::printf("silence at %.2f s for %.0f ms: %.0f ms of it ran dry, %.0f ms of that excused\n", msOf(at) / 1000,
                msOf(length), msOf(ranDry), msOf(excused));
    EXPECT_LE(msOf(ranDry - std::min(ranDry, excused)), 50.0) << "silence at " << msOf(at) / 1000 << " s";
  }
  // From the first swing to the card the wind's loop sounds all along: no silence but where the device ran dry,
  // excused. What was queued when the golfer stood ready was mixed before the hole was up (the menu's end and the
  // hole's load, where the program asked for silence): the hole is heard from there.
  std::printf("the golfer stood ready at %.2f s with %.0f ms queued\n", msOf(swingsFrom) / 1000, msOf(swingQueued));
  for (const auto& [at, length] : Silences(wav, swingsFrom + swingQueued, cardAt))
    if (msOf(length - std::min(length, FramesWithin(at, length, d.excused))) > 50.0)
      ADD_FAILURE() << "the hole is silent for " << msOf(length) << " ms at " << msOf(at) / 1000 << " s";
  // The hole lasted as long in the WAV as on the clock: nothing played was lost, no silence left out.
  const double heardMs = msOf(cardAt - swingsFrom), clockMs = static_cast<double>(cardMs - swingsMs);
  std::printf("the hole: %.0f ms heard, %.0f ms on the clock\n", heardMs, clockMs);
  EXPECT_NEAR(heardMs, clockMs, 250.0 + clockMs / 100);
  KeepOrRemove(root);
}

// The program started to its main menu on the real clock, the feeding's notes on; `stall` runs there and gives the
// device's frames at its start and end. The program is closed once the device serves again; the log holds
// "stalled from frame A to B".
std::string StalledAtTheMenu(const std::string& demo, const std::function<std::pair<size_t, size_t>()>& stall) {
  std::ostringstream log;
  setenv("WINAPI_AUDIO_SCHED", "1", 1);
  RunningProgram program(demo, demo + "/registry.txt", true, {"/NODEMO"});
  EXPECT_TRUE(program.Started(60000));
  EXPECT_TRUE(WaitUntil(MainMenuUp, 180000));
  const auto [before, after] = stall();
  // The device serves again after the stall.
  EXPECT_TRUE(WaitUntil([&, after = after] { return FramesHeard() > after + 4410; }, 60000));
  log << "stalled from frame " << before << " to " << after << "\n";
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

// The run-dry stretches of a program stalled at its menu by `stall` (in a child, see StalledAtTheMenu), and the
// stall's frames [*from, *to); the installation is removed.
DryStretches StalledDryStretches(const char* name, const std::function<std::pair<size_t, size_t>()>& stall,
                                 size_t* from, size_t* to) {
  std::string root, wavPath;
  const std::string log =
      PlayedInChild(name, [&](const std::string& demo) { return StalledAtTheMenu(demo, stall); }, &root, &wavPath);
  DryStretches d;
  const size_t at = log.find("stalled from frame ");
  if (at == std::string::npos || std::sscanf(log.c_str() + at, "stalled from frame %zu to %zu", from, to) != 2)
    ADD_FAILURE() << "no stall logged:\n" << log;
  else
    d = ReadDryStretches(wavPath);
  fs::remove_all(root);
  return d;
}

// The program at its main menu on the real clock holds the sound layer's lock on its own thread for five seconds, as
// a sound call that blocks would: the audio thread sleeps on the lock, not waiting for a processor, and the device
// runs dry by the program's doing. The rule that excuses the machine's holds blames it. (A loaded machine may keep
// the two threads waiting for a processor over a second as they wake, which is excused: the hold is longer.)
TEST(ProgramRoundSounds, OnTheRealClockADeviceRunDryWhileTheAudioThreadWaitsOnTheSoundLockIsBlamed) {
  size_t from = 0, to = 0;
  const DryStretches d = StalledDryStretches("teebox_soundlockheld", [] {
    size_t before = 0, after = 0;
    EXPECT_TRUE(OnProgramThread([&] {
      entercritical(sndaudiolock);
      before = FramesHeard();
      std::this_thread::sleep_for(std::chrono::milliseconds(5000));
      after = FramesHeard();
      leavecritical(sndaudiolock);
    }));
    return std::make_pair(before, after);
  }, &from, &to);
  ASSERT_GT(d.wav.rate, 0);
  // The hold ran the device dry for more than three seconds (less what was queued before it), and the thread's own
  // wait for a processor, whatever the machine's load, excuses no more than a part of that.
  const size_t ranDry = FramesWithin(from, to - from, d.dry);
  EXPECT_GT(ranDry, static_cast<size_t>(d.wav.rate) * 3)
      << "the hold of " << to - from << " frames ran dry for " << ranDry;
  // (The menu may be silent on both sides of it: the rule's own finding is looked at, before that excuse.)
  ASSERT_FALSE(d.notHeldUp.empty()) << "a device run dry while the audio thread slept on the sound lock was excused";
}

// The program at its main menu on the real clock crowds its own feeding out: eight threads of the program spin for two
// seconds on one processor, and every other thread of it (the audio thread, the frame that tops the queue up) is put
// on that processor last (the lowest weight a thread may lower itself to), as a frame loop that leaves the feeding no
// time would. The audio thread waits for a processor all the while, but the program's own threads held it: the
// device runs dry by the program's doing.
std::pair<size_t, size_t> CrowdOutTheFeeding() {
  cpu_set_t mask, one;
  CPU_ZERO(&mask);
  CPU_ZERO(&one);
  EXPECT_EQ(sched_getaffinity(0, sizeof mask, &mask), 0);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &mask)) {
      CPU_SET(cpu, &one);
      break;
    }
  constexpr int kSpinners = 8;
  std::atomic<bool> spin{true};
  std::atomic<int> started{0};
  std::mutex spinnersLock;
  std::set<pid_t> spinnerIds;
  std::vector<std::thread> spinners;
  for (int i = 0; i < kSpinners; ++i)
    spinners.emplace_back([&] {
      {
        std::lock_guard<std::mutex> guard(spinnersLock);
        spinnerIds.insert(gettid());
      }
      sched_setaffinity(0, sizeof one, &one);
      ++started;
      while (spin.load(std::memory_order_relaxed)) {
      }
    });
  EXPECT_TRUE(WaitUntil([&] { return started.load() == kSpinners; }, 60000));
  std::vector<pid_t> crowded;
  pid_t audio = 0;
  // (not this thread, the test's own: crowded out, it could take minutes to end the spinning it started)
  const pid_t self = gettid();
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    const auto id = static_cast<pid_t>(std::stol(task.path().filename().string()));
    if (spinnerIds.count(id) || id == self) continue;
    if (ReadText(task.path().string() + "/comm") == "audio\n") audio = id;
    crowded.push_back(id);
    sched_setaffinity(id, sizeof one, &one);
    setpriority(PRIO_PROCESS, static_cast<id_t>(id), 19);
  }
  EXPECT_NE(audio, 0) << "no audio thread";
  const size_t before = FramesHeard();
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
  spin = false;
  for (std::thread& spinner : spinners) spinner.join();
  const size_t after = FramesHeard();
  // The audio thread looks at the device again on the one processor, so that its notes of the crowding say so: it
  // runs twice a while apart (the first may only end the serve the crowding caught it in).
  const auto ranNs = [audio] {
    unsigned long long run = 0;
    std::sscanf(ReadText("/proc/self/task/" + std::to_string(audio) + "/schedstat").c_str(), "%llu", &run);
    return run;
  };
  for (int pass = 0; pass < 2; ++pass) {
    const unsigned long long ranBefore = ranNs();
    EXPECT_TRUE(WaitUntil([&] { return ranNs() > ranBefore; }, 60000)) << "the audio thread did not run";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  // Back where they were, as far as the machine lets (a thread may not raise its own priority without the right).
  for (pid_t id : crowded) {
    sched_setaffinity(id, sizeof mask, &mask);
    setpriority(PRIO_PROCESS, static_cast<id_t>(id), 0);
  }
  return {before, after};
}

TEST(ProgramRoundSounds, OnTheRealClockADeviceRunDryWhileTheProgramsOwnThreadsHoldTheProcessorIsBlamed) {
  // The crowding ran the device dry for more than half a second, a good part of it with the feeding waiting for a
  // processor: the machine's load is no excuse when the program's own threads held the processor. Whether the feeding
  // waits for a processor or sleeps (on a lock whose holder waits) is the scheduler's choice: on a loaded machine the
  // crowding may catch it asleep for most of the stretch, and is then made again in a new program, up to three times.
  DryStretches d;
  size_t ranDry = 0, waitedWhileDry = 0;
  for (int attempt = 1; attempt <= 3; ++attempt) {
    size_t from = 0, to = 0;
    d = StalledDryStretches("teebox_audiocrowded", CrowdOutTheFeeding, &from, &to);
    ASSERT_GT(d.wav.rate, 0);
    ranDry = FramesWithin(from, to - from, d.dry);
    // (the whole of each stretch that the crowding began: a wait for the processor lies before the thread's next
    // note, which on a loaded machine may come after the spinning ended)
    waitedWhileDry = 0;
    for (const auto& [at, length] : d.dry)
      if (at < to && at + length > from) waitedWhileDry += FramesWithin(at, length, d.waited);
    if (ranDry > static_cast<size_t>(d.wav.rate) / 2 && waitedWhileDry > static_cast<size_t>(d.wav.rate) / 4) break;
    std::printf("crowding %d: ran dry %zu frames, the feeding waited for a processor %zu of them\n", attempt, ranDry,
                waitedWhileDry);
  }
  ASSERT_GT(ranDry, static_cast<size_t>(d.wav.rate) / 2) << "the crowding ran dry for " << ranDry;
  ASSERT_GT(waitedWhileDry, static_cast<size_t>(d.wav.rate) / 4) << "the feeding hardly waited for a processor";
  ASSERT_FALSE(d.notHeldUp.empty())
      << "a device run dry while the program's own threads held the processor was excused";
}

}  // namespace
