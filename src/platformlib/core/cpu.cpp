// Processor identification and clock-rate measurement.
#include "platformlib/core/cpu.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platformlib/core/memclass.h"
#include "platformlib/core/queue.h"
#include "platformlib/core/timer.h"
#include "winapi_cpu.h"

// Fills the processor flags from CPUID and measures the clock rate against the system timer.
// getcpuspeed ties it together: it runs identifycpu once if nobody has, picks the time-stamp
// counter or the counting loop by the flags found, and rounds the result to a nominal rate. Both
// measurements take five samples and keep the second smallest. They need a running timer, and a
// result of 0 means that no rate was obtained.
int cpupentium = 0;
int cpup6 = 0;
int cpuextended = 0;
int cpuhasmmx = 0;
int cputsc = 0;
int cpucmov = 0;
int cpuintel = 0;
int cpucyrix = 0;
int cpuamd = 0;
char cpuvendor[13] = {};
int cpufamily = 0;
int cpumodel = 0;
int cpustepping = 0;
uint32_t cpuspeed = 0;
int (*cpumeasurestop)() = nullptr;

namespace {

const char kFile[] = "win\\cpuid.c";
bool identified = false;

// Second-smallest of the samples (the smallest when the second is 0).
uint32_t secondsmallest(const uint32_t* samples, int count) {
  // UINT32_MAX marks a place not yet filled. Samples 7, 5, 9, 6, 8 end with smallest 5 and second
  // 6, so one stray low reading is discarded; two equal lowest samples give that same value.
  uint32_t smallest = UINT32_MAX, second = UINT32_MAX;
  for (int i = 0; i < count; ++i) {
    if (samples[i] < smallest) {
      second = smallest;
      smallest = samples[i];
    } else if (samples[i] < second) {
      second = samples[i];
    }
  }
  if (second == UINT32_MAX || second == 0) return smallest == UINT32_MAX ? 0 : smallest;
  return second;
}

double error(double candidate, double mhz, double weight) {
  // A candidate below the measured rate costs eight times as much as one equally far above it, so
  // rounding leans upwards. The weight handicaps the less preferred steps.
  return candidate < mhz ? 8 * (mhz - candidate) * weight : (candidate - mhz) * weight;
}

}  // namespace

int getcpuidflag() { return CpuidSupported() ? 1 : 0; }

void cpuidquery(uint32_t out[4], uint32_t leaf) {
  uint32_t regs[4];  // eax, ebx, ecx, edx
  Cpuid(leaf, regs);
  // The last two registers are swapped so that words 1 to 3 hold the vendor text in reading order.
  out[0] = regs[0];
  out[1] = regs[1];
  out[2] = regs[3];
  out[3] = regs[2];
}

// The division flag test tells a Cyrix part without CPUID; no processor this runs on is one.
int iscyrix() { return 0; }

void identifycpu() {
  cpupentium = cpup6 = cpuextended = cpuhasmmx = cputsc = cpucmov = 0;
  cpuintel = cpucyrix = cpuamd = 0;
  cpufamily = cpumodel = cpustepping = 0;
  std::memset(cpuvendor, 0, sizeof cpuvendor);
  // Set before the early return too, so a processor without CPUID is not queried again by
  // getcpuspeed.
  identified = true;

  if (!getcpuidflag()) {
    cpucyrix = iscyrix();
    return;
  }
  uint32_t regs[4];
  cpuidquery(regs, 0);
  std::memcpy(cpuvendor, &regs[1], 4);
  std::memcpy(cpuvendor + 4, &regs[2], 4);
  std::memcpy(cpuvendor + 8, &regs[3], 4);
  // Leaf 0 returns the highest basic leaf in its first word; with 0 there, the flags and the
  // family stay 0.
  if (regs[0] >= 1) {
    cpuintel = std::strcmp(cpuvendor, "GenuineIntel") == 0;
    cpuamd = std::strcmp(cpuvendor, "AuthenticAMD") == 0;
    cpucyrix = std::strcmp(cpuvendor, "CyrixInstead") == 0;
    cpuidquery(regs, cpuamd ? 0x80000001u : 1u);
    const uint32_t eax = regs[0], edx = regs[2];
    // Just the base fields are taken, without the extended family and model bits: 0x000306A9 gives
    // family 6, model 10, stepping 9.
    cpufamily = static_cast<int>((eax >> 8) & 15);
    cpumodel = static_cast<int>((eax >> 4) & 15);
    cpustepping = static_cast<int>(eax & 15);
    cpupentium = cpufamily >= 5;
    cpup6 = cpufamily >= 6;
    cpuhasmmx = (edx >> 23) & 1;
    cputsc = (edx >> 4) & 1;
    cpucmov = (edx >> 15) & 1;
    cpuextended = (edx >> 31) & 1;
  }
  if (const char* ismmx = std::getenv("ISMMX")) cpuhasmmx = std::atoi(ismmx);
}

float timerelapsed(uint32_t a, uint32_t b, float factor) {
  // The signed difference stays right when the counter wraps between the two readings. A negative
  // one is returned as a positive value eight times as large: 100 against 110 with factor 1 gives
  // 80.
  float value = static_cast<float>(static_cast<int32_t>(a - b)) * factor;
  return value < 0 ? 8 * std::fabs(value) : value;
}

uint32_t timerdts() {
  if (!timerrate()) {
    if (abortonerror) {
      ABORTCONTEXT(kFile, "getcpuspeed");
      abortmessage("getcpuspeed - INITTIMER REQUIRED TO DETERMINE CLOCK RATE\n");
    }
    return 0;
  }
  uint32_t samples[5];
  for (uint32_t& sample : samples) {
    if (cpumeasurestop && cpumeasurestop()) return 0;
    waitticks(1);
    uint64_t start = ReadTimeStampCounter();
    waitticks(static_cast<uint32_t>(timerrateordefault() / 5));
    uint64_t cycles = ReadTimeStampCounter() - start;
    // The cap keeps the final multiplication by 5 within 32 bits: 858993459 * 5 is exactly
    // UINT32_MAX.
    sample = cycles > UINT32_MAX / 5 ? UINT32_MAX / 5 : static_cast<uint32_t>(cycles);
  }
  return secondsmallest(samples, 5) * 5;
}

uint32_t loopcount(uint32_t ticks) {
  const uint32_t start = gettick();
  // volatile forces the division to be carried out on each pass; otherwise the compiler could drop
  // the work being timed.
  volatile uint32_t dividend = 0x5555AAAA;
  volatile uint32_t divisor = 33;
  volatile uint32_t sink = 0;
  uint32_t count = 0;
  // Unsigned subtraction keeps the elapsed time right across a wrap of the tick counter.
  while (gettick() - start < ticks) {
    sink = dividend / divisor;
    ++count;
    if ((count & 0xFFFF) == 0) {
      runsystemtasks();
      // A virtual clock stands still unless the wait lets it move.
      if (winapi::ClockIsVirtual()) timerwaitstep();
    }
  }
  (void)sink;
  return count;
}

uint32_t measurecpuloops() {
  uint32_t samples[5];
  for (uint32_t& sample : samples) {
    if (cpumeasurestop && cpumeasurestop()) return 0;
    waitticks(1);
    sample = loopcount(static_cast<uint32_t>(timerrateordefault() / 4));
  }
  // Each sample covers a quarter of the timer rate, hence the 4. The two factors below turn loops
  // per second into Hz for the processor class: 10,000,000 loops with cpup6 set come to about 413
  // MHz.
  double count = static_cast<double>(secondsmallest(samples, 5)) * 4;
  double first, second;
  if (cpup6) {
    first = 233;
    second = 1.7743360390183594e-07;
  } else if (cpupentium) {
    first = 90;
    second = 6.382602557253541e-07;
  } else if (cpucyrix) {
    first = 166;
    second = 3.451746652841271e-07;
  } else {
    first = 33;
    second = 1.7696985141611276e-06;
  }
  double hz = std::nearbyint(count * first * second * 1000000.0);
  return hz > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(hz);
}

uint32_t nominalcpumhz(uint32_t mhz) {
  const double m = mhz;
  // The candidates are the nearest multiples of 33.3, 30 and 37.5 MHz. For 119 they are 133, 120
  // and 112; 120 wins with a cost of 1.1 against 14 and 67.2.
  const double c33 = std::nearbyint(std::nearbyint(m * 0.029999999999999995) * 33.333332);
  const double c30 = 30 * std::nearbyint(m * 0.03333333333333333);
  const double c37 = std::nearbyint(std::nearbyint(m * 0.02666666666666667) * 37.5);
  double choice = c33;
  if (error(c33, m, 1.0) > error(c30, m, 1.1)) choice = c30;
  if (error(choice, m, 1.0) > error(c37, m, 1.2)) choice = c37;
  return static_cast<uint32_t>(choice);
}

uint32_t getcpuspeed() {
  if (!identified) identifycpu();
  if (!timerrate()) {
    if (abortonerror) {
      ABORTCONTEXT(kFile, "getcpuspeed");
      abortmessage("getcpuspeed - INITTIMER MUST BE INITIALIZED TO MEASURE CPU PERFORMANCE\n");
    }
    return 0;
  }
  // The choice rests on cputsc, and the loop's factors on the family flags, so identification has
  // to come first.
  const uint32_t hz = cputsc ? timerdts() : measurecpuloops();
  if (!hz) return 0;
  // The division drops the fraction of a MHz and the rounding makes up for it: 299,800,000 Hz
  // becomes 299, then 300 MHz. The product is formed in 64 bits because it can exceed the 32-bit
  // result.
  const uint64_t nominal = static_cast<uint64_t>(nominalcpumhz(hz / 1000000)) * 1000000;
  // Clock rates past 4.29 GHz do not fit the word the rate is kept in.
  cpuspeed = nominal > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(nominal);
  return cpuspeed;
}

uint16_t readfpucontrol() {
#if defined(__i386__) || defined(__x86_64__)
  uint16_t word = 0;
  __asm__ volatile("fnstcw %0" : "=m"(word));
  return word;
#else
  return 0x037F;
#endif
}
