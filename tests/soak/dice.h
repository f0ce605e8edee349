// The soak's random draws. Each step of each machine has dice of its own, made from the run's seed, the machine and
// the step alone, so that a seed gives the same choices at every step whatever the program did at the steps before:
// a run that went another way for a while comes back to the same draws.
#pragma once

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <utility>

namespace soak {

class Dice {
 public:
  Dice(uint64_t seed, uint64_t machine, uint64_t step, uint64_t salt = 0)
      : state_(Mix(seed ^ Mix(machine * 0x9E3779B97F4A7C15ull + step) ^ Mix(salt + 0x5851F42D4C957F2Dull))) {}
  uint64_t Next() { return Mix(state_ += 0x9E3779B97F4A7C15ull); }
  // 0 .. n-1 (0 when n is 0 or less).
  int Below(int n) { return n > 0 ? static_cast<int>(Next() % static_cast<uint64_t>(n)) : 0; }
  int Between(int low, int high) { return low + Below(high - low + 1); }
  bool Chance(int percent) { return Below(100) < percent; }
  // A value spread evenly over the logarithm between low and high: short waits often, long ones now and then.
  int Spread(int low, int high) {
    if (high <= low || low <= 0) return low;
    return static_cast<int>(low * std::pow(static_cast<double>(high) / low, Below(10000) / 10000.0));
  }
  // One of the choices by weight.
  template <typename T>
  T Pick(std::initializer_list<std::pair<T, int>> choices) {
    int total = 0;
    for (const auto& c : choices) total += c.second > 0 ? c.second : 0;
    int roll = Below(total);
    for (const auto& c : choices) {
      if (c.second <= 0) continue;
      if (roll < c.second) return c.first;
      roll -= c.second;
    }
    return choices.begin()->first;
  }

 private:
  static uint64_t Mix(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint64_t state_;
};

}  // namespace soak
