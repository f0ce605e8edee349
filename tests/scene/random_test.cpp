#include <gtest/gtest.h>

#include "framework/core/services.h"
#include "scene/install.h"
#include "scene/random.h"

namespace {

struct Indices {
  uint8_t up, down;
};

TEST(Random, Random15TakesTheTwoIndicesAndSkipsOnBit11) {
  RandomUp = 0, RandomDown = 0;
  EXPECT_EQ(scene::Random15(), 23130);
  EXPECT_EQ(RandomUp, 1);
  EXPECT_EQ(RandomDown, 254);
  // T[1] = 0x92, T[254] = 0x6c: 0x126c has bit 11 clear, so the down index steps once.
  EXPECT_EQ(scene::Random15(), 0x126C);
  EXPECT_EQ(RandomUp, 2);
  EXPECT_EQ(RandomDown, 253);
}

TEST(Random, Random31BuildsFourBytesAndWraps) {
  const struct {
    Indices before;
    int32_t value;
    Indices after;
  } cases[] = {
      {{0, 0}, 0x127C5A5A, {2, 253}},
      // With up 255 the second byte is T[0]: 0x5a << 24 | T[254] << 16 | T[255] << 8 | T[255]... masked.
      {{255, 255}, static_cast<int32_t>((0x5Au << 24 | 0x6Cu << 16 | 0x7Cu << 8 | 0x7Cu) & 0x7FFFFFFFu), {1, 252}},
  };
  for (const auto& c : cases) {
    RandomUp = c.before.up, RandomDown = c.before.down;
    EXPECT_EQ(scene::Random31(), c.value);
    EXPECT_EQ(RandomUp, c.after.up);
    EXPECT_EQ(RandomDown, c.after.down);
  }
}

TEST(Random, ShuffleIsAPermutationAndTakesOneBytePerElement) {
  RandomUp = 7;
  uint8_t none[1] = {0xAA};
  ShufflePermutation(none, 0);
  EXPECT_EQ(none[0], 0xAA);
  EXPECT_EQ(RandomUp, 7);
  uint8_t one[1] = {0xAA};
  ShufflePermutation(one, 1);
  EXPECT_EQ(one[0], 0);
  EXPECT_EQ(RandomUp, 8);
  uint8_t all[255];
  ShufflePermutation(all, 255);
  bool seen[255] = {};
  for (uint8_t v : all) {
    ASSERT_LT(v, 255);
    EXPECT_FALSE(seen[v]);
    seen[v] = true;
  }
  EXPECT_EQ(RandomUp, static_cast<uint8_t>(8 + 255));
}

TEST(Random, TheTableIsAPermutationAndThePinRestoresTheUpIndex) {
  bool seen[256] = {};
  for (uint8_t v : RandomTable) seen[v] = true;
  for (bool s : seen) EXPECT_TRUE(s);
  RandomUp = 99;
  {
    RandomUpPin pin(37);
    EXPECT_EQ(RandomNextByte(), RandomTable[37]);
  }
  EXPECT_EQ(RandomUp, 99);
}

// The scene's seed is where the table's walk stands: seeded again with it, the generator goes on as it would have,
// whatever was drawn between (a display's frames).
TEST(Random, TheScenesSeedIsWhereTheWalkStandsAndSeedingWithItGoesOnFromThere) {
  ResetServices();
  InstallSceneServices();
  SceneProvider& scene = *Svc().scene;
  for (const uint32_t seed : {0u, 7u, 0x1234u, 0xFF00u, 0xFFFFu}) {
    scene.SeedRandom15(seed);
    EXPECT_EQ(scene.RandomSeed(), seed);
    scene.Random15();
    scene.Random31();
    const uint32_t here = scene.RandomSeed();
    EXPECT_EQ(here, static_cast<uint32_t>(RandomUp | RandomDown << 8));
    const int32_t next[3] = {scene.Random15(), static_cast<int32_t>(scene.Random31()), scene.Random15()};
    for (int i = 0; i < 40; ++i) scene.Random15();
    scene.SeedRandom15(here);
    EXPECT_EQ(scene.Random15(), next[0]) << seed;
    EXPECT_EQ(static_cast<int32_t>(scene.Random31()), next[1]) << seed;
    EXPECT_EQ(scene.Random15(), next[2]) << seed;
  }
  ResetServices();
}

}  // namespace
