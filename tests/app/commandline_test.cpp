// The option table, its first (initialising) call and the walk over the arguments.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "startup_fixture.h"

namespace {

using CommandLineTest = StartupTest;

// Puts the program's name at index 0, as a real argument list has it, and parses the rest. The
// name goes in before any pointer is taken, since inserting moves the strings and would leave
// earlier pointers dangling. The list is a copy of its own, so the pointers stay valid and
// writable for the whole call. No null pointer ends the array: the count alone bounds it.
int Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "teebox");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  return ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

TEST_F(CommandLineTest, TableHoldsTheEighteenOptionsInOrder) {
  const char* const expected[kOptionCount] = {"/INETREADY", "/GS",           "/TS",           "/NODEMO",
                                              "/SS",        "/SWRENDER",     "/D3D",          "/RES",
                                              "/SHOWFPS",   "/SCREENMODE",   "/NOMOVIES",     "/NOMENUSOUNDS",
                                              "/NOGAMESOUNDS", "/NOINTRO",   "/NETWIRE",      "/VEZEVADOZ",
                                              "/WAITFORPROCESS", "/SCREENSHOT"};
  // Runs parallel to the names above: a 1 at index 7 says that "/RES" takes the argument after it.
  const int takes[kOptionCount] = {0, 1, 1, 0, 1, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 1, 0};
  for (int i = 0; i < kOptionCount; ++i) {
    EXPECT_STREQ(CommandLineOptions[i].text, expected[i]) << i;
    EXPECT_EQ(CommandLineOptions[i].takesArgument, takes[i]) << expected[i];
  }
}

TEST_F(CommandLineTest, FirstCallSetsEveryDefault) {
  StartupFlags& f = Flags();
  // Each flag starts set, so a zero after the parse shows that it was cleared and not merely never
  // touched.
  f.onlineReady = f.NoDemo = f.softwareRender = f.preferDirect3D = f.showFrameRate = f.noMovies = 1;
  f.noMenuSounds = f.noGameSounds = f.noIntro = f.NetStartup = f.golfTips = f.screenshot = 1;
  f.requestedResolution = 3;
  std::strcpy(f.gameServer, "x");
  EXPECT_EQ(Parse({}), 1);
  // One sum checks them all, so a failure tells that some value was left over but not which.
  EXPECT_EQ(f.onlineReady + f.NoDemo + f.softwareRender + f.preferDirect3D + f.showFrameRate + f.noMovies +
                f.noMenuSounds + f.noGameSounds + f.NetStartup + f.golfTips + f.screenshot + f.requestedResolution,
            0);
  // "/NETWIRE"'s first call leaves the no-intro flag alone, and "/NOINTRO"'s clears it.
  EXPECT_EQ(f.noIntro, 0);
  EXPECT_STREQ(f.gameServer, kDefaultOnlineHost);
  EXPECT_STREQ(f.scoreServer, kDefaultOnlineHost);
  EXPECT_STREQ(f.shotServer, kDefaultOnlineHost);
}

struct FlagCase {
  const char* option;
  // A pointer to member lets one loop read a different field of the flags for each option.
  int32_t StartupFlags::*flag;
};

TEST_F(CommandLineTest, EachFlagOptionSetsItsFlagInAnyCase) {
  const FlagCase cases[] = {
      {"/INETREADY", &StartupFlags::onlineReady}, {"/nodemo", &StartupFlags::NoDemo},
      {"/SwRender", &StartupFlags::softwareRender}, {"/d3d", &StartupFlags::preferDirect3D},
      {"/NOMOVIES", &StartupFlags::noMovies},     {"/NOMENUSOUNDS", &StartupFlags::noMenuSounds},
      {"/NOGAMESOUNDS", &StartupFlags::noGameSounds}, {"/NOINTRO", &StartupFlags::noIntro},
      {"/NETWIRE", &StartupFlags::NetStartup}, {"/vezevadoz", &StartupFlags::golfTips},
      {"/SCREENSHOT", &StartupFlags::screenshot},
  };
  for (const FlagCase& c : cases) {
    // The empty parse puts the flag back to 0, so the 1 seen below comes from this option alone.
    Parse({});
    EXPECT_EQ(Flags().*c.flag, 0) << c.option;
    Parse({c.option});
    EXPECT_EQ(Flags().*c.flag, 1) << c.option;
  }
  Parse({"/NETWIRE"});
  EXPECT_EQ(Flags().noIntro, 1);  // the online service skips the intro too
}

TEST_F(CommandLineTest, ArgumentsOfHostNamesAndNumbers) {
  Parse({"/GS", "games.example", "/ts", "scores.example", "/SS", "shots.example", "/RES", "3"});
  EXPECT_STREQ(Flags().gameServer, "games.example");
  EXPECT_STREQ(Flags().scoreServer, "scores.example");
  EXPECT_STREQ(Flags().shotServer, "shots.example");
  EXPECT_EQ(Flags().requestedResolution, 3);
  // Too long a host name is refused and the default stays; parsing goes on.
  Parse({"/GS", std::string(129, 'h'), "/NODEMO"});
  EXPECT_STREQ(Flags().gameServer, kDefaultOnlineHost);
  EXPECT_EQ(Flags().NoDemo, 1);
  // 128 characters is the longest name taken, one less than the name refused above.
  Parse({"/GS", std::string(128, 'h')});
  EXPECT_EQ(std::strlen(Flags().gameServer), 128u);
  // The last argument "/GS" has no host: the default stays.
  Parse({"/NOINTRO", "/GS"});
  EXPECT_STREQ(Flags().gameServer, kDefaultOnlineHost);
  EXPECT_EQ(Flags().noIntro, 1);
  // Indexes outside the table's 1..4 count as not given.
  for (const char* bad : {"0", "5", "-1", "many", "99999999999"}) {
    // "0" and "5" sit just outside the range; the last value does not fit in 32 bits and must not
    // end up as a valid index.
    Parse({"/RES", bad});
    EXPECT_EQ(Flags().requestedResolution, 0) << bad;
  }
}

TEST_F(CommandLineTest, ShowFpsSwallowsTheNextArgument) {
  Parse({"/SHOWFPS", "/NOINTRO"});
  EXPECT_EQ(Flags().showFrameRate, 1);
  // "/NOINTRO" was used up as the value of "/SHOWFPS", so it never acts as an option.
  EXPECT_EQ(Flags().noIntro, 0);
}

TEST_F(CommandLineTest, ScreenModeValuesAreExact) {
  const struct {
    const char* value;
    int expected;
  } cases[] = {{"640", 0}, {"800", 1}, {"1024", 2}, {"1280", 3}, {"1600", 4}, {"800x600", 4}, {" 640", 4}};
  for (const auto& c : cases) {
    // Starting from 4 shows a refused value: "800x600" must leave the 4, where reading only its
    // leading number would give 1.
    Display().resolution = 4;
    Parse({"/screenmode", c.value});
    EXPECT_EQ(Display().resolution, c.expected) << c.value;
  }
}

TEST_F(CommandLineTest, UnknownArgumentsAreSkipped) {
  Parse({"/NODEMO", "--help", "/bogus", "/NOINTRO"});
  EXPECT_EQ(Flags().NoDemo, 1);
  // The option after the two unknown ones still counts, so the walk does not stop at them.
  EXPECT_EQ(Flags().noIntro, 1);
}

TEST_F(CommandLineTest, WaitForProcessSleepsWhileTheProcessRuns) {
  // The probe captures nothing, so its count and the id it was asked for live in statics, which
  // are reset by hand.
  static int polls;
  static DWORD asked;
  polls = 0;
  SetProcessProbe([](DWORD id) {
    asked = id;
    return ++polls <= 3 ? 1 : 0;
  });
  const uint32_t before = GetTickCount();
  Parse({"/WAITFORPROCESS", "4242"});
  EXPECT_EQ(asked, 4242u);
  EXPECT_EQ(polls, 4);
  // Three answers of "running" cost 600 ms in all, 200 for each, and the fourth answer ends the
  // wait without another sleep.
  EXPECT_EQ(GetTickCount() - before, 600u);
  polls = 0;
  Parse({"/WAITFORPROCESS", "0"});
  Parse({"/WAITFORPROCESS"});
  // Neither process 0 nor a missing id reaches the probe, so nothing is waited for.
  EXPECT_EQ(polls, 0);
}

TEST_F(CommandLineTest, ProcessProbeOfTheSystem) {
  SetProcessProbe(nullptr);
  EXPECT_EQ(ProcessIsRunning(GetCurrentProcessId()), 1);
  EXPECT_EQ(ProcessIsRunning(0), 0);
  // Read as a signed 32-bit number this id is -16, which no process has.
  EXPECT_EQ(ProcessIsRunning(0xFFFFFFF0u), 0);
}

// Both platforms' lists find a running copy and stop finding it once it has ended and been reaped.
TEST_F(CommandLineTest, ProcessProbeOfEachPlatformSeesACopyEnd) {
  SetProcessProbe(nullptr);
  for (const char* platform : {"NT", "95"}) {
    SCOPED_TRACE(platform);
    setenv("WINAPI_PLATFORM", platform, 1);
    // The pipe keeps the child alive for as long as the checks need it, without any timing.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      char c = 0;
      (void)!read(ready[0], &c, 1);  // lives until told to end
      // Leaves without the exit handlers and buffered output the child inherited from the test
      // process.
      _exit(0);
    }
    EXPECT_EQ(ProcessIsRunning(static_cast<DWORD>(child)), 1);
    EXPECT_EQ(ProcessIsRunning(GetCurrentProcessId()), 1);
    (void)!write(ready[1], "x", 1);
    int status = 0;
    // An ended child keeps its entry in the process table until it is waited for, so this must
    // come before the last lookup.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(ready[0]);
    close(ready[1]);
    EXPECT_EQ(ProcessIsRunning(static_cast<DWORD>(child)), 0);
  }
  unsetenv("WINAPI_PLATFORM");
}

}  // namespace
