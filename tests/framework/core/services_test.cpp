// The service seam: null providers that are never missing, installing and putting back, the start-up log of
// which providers are real, and the null providers' own behaviour.
#include "framework/core/services.h"

#include <string>
#include <thread>
#include <vector>

#include "framework/core/registry.h"
#include "support/drive_fixture.h"

namespace {

// Tests the table of providers through which the framework reaches the game, scene, sound and
// other parts. Svc() gives the current table; InstallServices replaces it, ScopedServices does so
// for one scope, and ResetServices brings back the null providers. The two named providers
// override nothing but their name, so their other calls fall through to the base methods, which is
// what the null-call notes record. Those notes have a lifetime of their own and need
// ResetNullServiceCalls, since a service reset leaves them standing. The remaining tests pin down
// what the null providers answer.
class NamedScene : public SceneProvider {
 public:
  const char* Name() const override { return "test scene"; }
};

class NamedSound : public SoundProvider {
 public:
  const char* Name() const override { return "test sound"; }
};

class ServicesTest : public DriveTest {
 protected:
  void SetUp() override {
    // The base set-up comes first because the registry file's path is built from root_.
    DriveTest::SetUp();
    winapi::registry::UseFile(root_ + "/registry.txt");
    ResetLogReport();
    ResetServices();
  }
  void TearDown() override {
    // The providers a test installed are locals that are already gone here, so the table must drop
    // its pointers to them.
    ResetServices();
    winapi::registry::UseFile("");
    DriveTest::TearDown();
  }
};

std::string Names(const Services& s) {
  // The expected strings depend on this order; the scene, for example, is the second name.
  const Provider* all[] = {s.game, s.scene, s.round, s.frontEnd, s.sound, s.network, s.preferences, s.catalogue};
  std::string names;
  // An empty pointer shows as "(missing)", so a gap in the table fails the comparison instead of
  // crashing it.
  for (const Provider* p : all) names += std::string(p ? p->Name() : "(missing)") + ",";
  return names;
}

TEST_F(ServicesTest, EveryMemberIsANullProviderUntilOneIsInstalled) {
  const std::string nulls = "null,null,null,null,null,null,null,null,";
  EXPECT_EQ(Names(Svc()), nulls);
  EXPECT_EQ(Names(Services{}), nulls);
  // A set with a member left empty gets the null provider there.
  NamedScene scene;
  Services partial;
  partial.scene = &scene;
  // Clears a member that a default Services would have pointing at the null provider; installing
  // has to fill it again.
  partial.sound = nullptr;
  InstallServices(partial);
  EXPECT_EQ(Names(Svc()), "null,test scene,null,null,null,null,null,null,");
  ResetServices();
  EXPECT_EQ(Names(Svc()), nulls);
}

TEST_F(ServicesTest, ScopedProvidersArePutBackAfterTheScope) {
  NamedScene scene;
  NamedSound sound;
  Services outer;
  outer.scene = &scene;
  InstallServices(outer);
  {
    Services inner;
    inner.sound = &sound;
    ScopedServices scoped(inner);
    EXPECT_EQ(Svc().sound, &sound);
    // The inner set replaces the outer one whole. Its scene was left at the default, so the outer
    // scene does not show through.
    EXPECT_STREQ(Svc().scene->Name(), "null");
  }
  EXPECT_EQ(Svc().scene, &scene);
  EXPECT_STREQ(Svc().sound->Name(), "null");
}

TEST_F(ServicesTest, LogListsEachProviderAndWhetherItIsNull) {
  HostFile("c/Game/teebox.exe", "");
  // No LogPath is set in the registry, so the log goes to the program's folder.
  winapi::testing::SetModuleFileName("C:\\Game\\teebox.exe");
  NamedScene scene;
  Services providers;
  providers.scene = &scene;
  InstallServices(providers);
  LogServices();
  const std::string log = HostRead("c/Game/ZQLog.Log");
  const char* lines[] = {
      "Service game: null:",        "Service scene: test scene:",     "Service round interface: null:",
      "Service front end: null:",   "Service sound: null:",           "Service network: null:",
      "Service preferences: null:", "Service course catalogue: null:"};
  size_t at = 0;
  for (const char* line : lines) {
    const size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << line;
    // Searching on from the last match also checks the order of the lines. The colon that ends
    // each expected text is the one the log puts before the date, so the provider's name must end
    // there.
    at = found + 1;
  }
}

// A call that ends in a null method is noted once per method and kind of provider: the real provider that does not
// override it, and the null provider; the shutdown line lists them.
TEST_F(ServicesTest, CallsThatEndInANullMethodAreNotedOnceAndLogged) {
  HostFile("c/Game/teebox.exe", "");
  winapi::testing::SetModuleFileName("C:\\Game\\teebox.exe");
  ResetNullServiceCalls();
  LogNullServiceCalls();
  EXPECT_NE(HostRead("c/Game/ZQLog.Log").find("Null service calls: none:"), std::string::npos);

  NamedScene scene;
  Services providers;
  providers.scene = &scene;
  InstallServices(providers);
  std::vector<std::thread> threads;
  // Four threads make 800 calls to the same null method at once, and they must leave one note
  // between them.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < 200; ++i) Svc().scene->InitStaticRenderBuffers();
    });
  for (std::thread& t : threads) t.join();
  // Leaves no note: the four entries checked below do not include it.
  Svc().scene->Random15();         // the null generator is behaviour, not nothing
  Svc().sound->StartSound();       // the null sound provider
  Svc().sound->StartSound();
  Svc().scene->SceneActive();
  ResetServices();
  // The method is the same as in the threads, but the provider is now the null one, so it counts
  // as a new entry.
  Svc().scene->InitStaticRenderBuffers();  // now the null scene's own
  const std::vector<NullServiceCall> calls = NullServiceCalls();
  // Entries stand in the order of their first call: the scene method by the real provider,
  // StartSound once despite two calls, SceneActive, then the scene method by the null provider.
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].method, "SceneProvider::InitStaticRenderBuffers");
  EXPECT_TRUE(calls[0].realProvider);
  EXPECT_EQ(calls[1].method, "SoundProvider::StartSound");
  EXPECT_FALSE(calls[1].realProvider);
  EXPECT_EQ(calls[2].method, "SceneProvider::SceneActive");
  EXPECT_TRUE(calls[2].realProvider);
  EXPECT_EQ(calls[3].method, "SceneProvider::InitStaticRenderBuffers");
  EXPECT_FALSE(calls[3].realProvider);
  LogNullServiceCalls();
  // In the logged line "(no provider)" follows the methods whose realProvider is false.
  EXPECT_NE(HostRead("c/Game/ZQLog.Log")
                .find("Null service calls: SceneProvider::InitStaticRenderBuffers SoundProvider::StartSound (no "
                      "provider) SceneProvider::SceneActive SceneProvider::InitStaticRenderBuffers (no provider):"),
            std::string::npos)
      << HostRead("c/Game/ZQLog.Log");
  // A reset starts again: the same call is noted anew.
  ResetNullServiceCalls();
  EXPECT_TRUE(NullServiceCalls().empty());
  Svc().scene->InitStaticRenderBuffers();
  ASSERT_EQ(NullServiceCalls().size(), 1u);
  // Clears the notes for later tests, as the fixture's ResetServices does not.
  ResetNullServiceCalls();
}

TEST_F(ServicesTest, NullSceneGivesTheFifteenBitSequence) {
  SceneProvider& scene = *Svc().scene;
  scene.SeedRandom15(1);
  const int expected[] = {16838, 5758, 10113, 17515, 31051};
  for (int value : expected) EXPECT_EQ(scene.Random15(), value);
  scene.SeedRandom15(1);
  EXPECT_EQ(scene.Random15(), 16838);
  // Its seed is where it stands: seeded with it again, it goes on from there.
  const uint32_t here = scene.RandomSeed();
  scene.Random15();
  scene.Random15();
  scene.SeedRandom15(here);
  EXPECT_EQ(scene.Random15(), 5758);
}

TEST_F(ServicesTest, NullGamePostsThePlainArgumentAndHasNoGame) {
  GameProvider& game = *Svc().game;
  const uint8_t body[4] = {1, 2, 3, 4};
  // The last argument comes back unchanged, whatever the message body holds.
  EXPECT_EQ(game.PeerArgument(0x716, 9, body, sizeof body, 77), 77);
  EXPECT_FALSE(game.GameExists());
  EXPECT_FALSE(game.RoundInProgress());
  // Creating a game reports success even though the null provider has just said that none exists.
  EXPECT_EQ(game.CreateGame(0), 1);
  EXPECT_STREQ(game.CurrentCourseFolder(), "");
}

TEST_F(ServicesTest, NullFrontEndKeepsBusyAndSuppressionAndAnswersNotices) {
  FrontEndProvider& frontEnd = *Svc().frontEnd;
  frontEnd.SetBusy(true);
  frontEnd.SuppressDialogs(true);
  EXPECT_TRUE(frontEnd.IsBusy());
  EXPECT_TRUE(frontEnd.DialogsSuppressed());
  // The notice is answered with 1 at once, so a caller waiting for a reply can go on while dialogs
  // are suppressed.
  EXPECT_EQ(frontEnd.ShowNotice("not shown"), 1);
  // The two flags are state held by the null front end, and resetting the services must clear them
  // too.
  ResetServices();
  EXPECT_FALSE(Svc().frontEnd->IsBusy());
  EXPECT_FALSE(Svc().frontEnd->DialogsSuppressed());
}

TEST_F(ServicesTest, NullPreferencesLiveInTheRegistry) {
  PreferencesProvider& preferences = *Svc().preferences;
  int32_t value = 0;
  // Zero means success for Get and Set, so any other value here says the setting is absent.
  EXPECT_NE(preferences.Get(kPrefResolution, &value), 0);  // not written yet
  EXPECT_EQ(preferences.Set(kPrefResolution, 3), 0);
  EXPECT_EQ(preferences.Get(kPrefResolution, &value), 0);
  EXPECT_EQ(value, 3);
  DWORD stored = 0;
  // Reads past the provider, straight from the registry, to prove that the value is stored as a
  // DWORD under the Graphics key.
  ASSERT_EQ(RegistryMgr("Graphics", false).ReadValue("Game Screen Resolution", &stored, sizeof stored), 1);
  EXPECT_EQ(stored, 3u);
  EXPECT_NE(preferences.Set(12345, 1), 0);  // an id the start-up does not know
}

TEST_F(ServicesTest, NullCatalogueLeavesTheCountToTheFramework) {
  CourseCatalogueProvider& catalogue = *Svc().catalogue;
  // No real catalogue can have -1 courses, so a caller can tell this answer from an empty
  // catalogue's 0.
  EXPECT_EQ(catalogue.CourseCount(), -1);
  EXPECT_EQ(catalogue.HolePar(3), 4);
  EXPECT_EQ(catalogue.HoleFile(0, 3), "");
  EXPECT_TRUE(catalogue.SetCurrentCourse());
}

}  // namespace
