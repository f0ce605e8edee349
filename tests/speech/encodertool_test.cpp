// The codec's command-line front end: its usage, its files, the subframe parameters it prints and its post-filter.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "encodertool.h"

namespace fs = std::filesystem;

namespace {

// Gives the tests a scratch directory that is removed after each one. The process id in its name
// keeps test programs running side by side apart.
class EncoderToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("encodertool_" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Runs the tool; what it printed comes back in `out` and `err`.
  int Run(std::vector<std::string> args) {
    args.insert(args.begin(), "encoder");
    // The pointers refer to the strings in args, so args must not change from here until the tool
    // returns.
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    FILE* o = std::tmpfile();
    FILE* e = std::tmpfile();
    const int code = encodertool::RunEncoder(static_cast<int>(argv.size()), argv.data(), o, e);
    out = Text(o);
    err = Text(e);
    return code;
  }
  // Reads from the start, since the tool left the position at the end. It also closes the stream,
  // which deletes a temporary file, so each stream can be read only once.
  static std::string Text(FILE* f) {
    std::string s;
    std::rewind(f);
    // c is an int so that a byte of 0xFF is not taken for the end of the file.
    for (int c; (c = std::fgetc(f)) != EOF;) s += static_cast<char>(c);
    std::fclose(f);
    return s;
  }
  std::string Samples(const std::string& name, const std::vector<int16_t>& samples) {
    const std::string path = (dir_ / name).string();
    // The unnamed stream is destroyed at the end of this statement, so the file is flushed and
    // closed before its path is returned. Samples are stored in the machine's byte order.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 2));
    return path;
  }
  // A missing file counts as 0 bytes, so the check fails with a number instead of file_size
  // throwing.
  static size_t Size(const fs::path& p) { return fs::exists(p) ? fs::file_size(p) : 0; }
  fs::path dir_;
  std::string out, err;
};

TEST_F(EncoderToolTest, WithoutItsInputOrWithAnUnknownOptionItShowsItsUsage) {
  // No input, an unknown option, two inputs, and an option without its value.
  const std::vector<std::vector<std::string>> cases = {{}, {"-x", "in"}, {"a", "b"}, {"-s"}};
  for (const auto& args : cases) {
    SCOPED_TRACE(args.size());
    EXPECT_EQ(Run(args), 2);
    EXPECT_EQ(err.rfind("Usage : encoder [options] infile\n", 0), 0u) << err;
  }
  // A well-formed command whose input cannot be read ends with 1, apart from the 2 for wrong
  // usage.
  EXPECT_EQ(Run({(dir_ / "absent").string()}), 1);
  EXPECT_NE(err.find("cannot read"), std::string::npos);
}

// Two frames of a tone (with the look-ahead the second needs): 56 coded bytes, 832 bytes of synthesis; the
// synthesis goes to "Voxmiran.85K" unless named.
TEST_F(EncoderToolTest, CodedFramesAndTheSynthesisGoToTheirFiles) {
  // 526 samples: two frames need 104 + 2 * 208 = 520, and a third would need 728.
  std::vector<int16_t> tone(2 * 208 + 110);
  for (size_t n = 0; n < tone.size(); ++n) tone[n] = static_cast<int16_t>(8000 * std::sin(0.3 * static_cast<double>(n)));
  const std::string in = Samples("tone.raw", tone);
  const fs::path synthesis = dir_ / "tone.syn";
  ASSERT_EQ(Run({"-s", synthesis.string(), "-e", (dir_ / "tone.cod").string(), in}), 0) << err;
  EXPECT_EQ(Size(dir_ / "tone.cod"), 56u);
  EXPECT_EQ(Size(synthesis), 832u);
  const fs::path before = fs::current_path();
  // The default synthesis name has no directory, so the tool writes it to the current one. The old
  // directory must be restored before the scratch directory is removed.
  fs::current_path(dir_);
  EXPECT_EQ(Run({in}), 0) << err;
  fs::current_path(before);
  EXPECT_EQ(Size(dir_ / "Voxmiran.85K"), 832u);
  EXPECT_EQ(Size(in + ".vox"), 56u);
}

// Silence codes as no adaptive contribution and silent codebooks in every subframe.
TEST_F(EncoderToolTest, EachSubframesSevenParametersArePrinted) {
  const std::string in = Samples("quiet.raw", std::vector<int16_t>(2 * 208 + 110));
  ASSERT_EQ(Run({"-b", "-s", (dir_ / "q.syn").string(), in}), 0) << err;
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(out.substr(at, end - at));
  ASSERT_EQ(lines.size(), 9u);  // eight subframes, then the summary
  for (int s = 0; s < 8; ++s) {
    SCOPED_TRACE(s);
    // Seven numbers, each four characters wide. The last two are left unchecked.
    ASSERT_EQ(lines[s].size(), 28u) << lines[s];
    EXPECT_EQ(lines[s].substr(0, 20), "   0   0 255 255 255");
  }
}

TEST_F(EncoderToolTest, ThePostFilterKeepsAFramesEnergyAndLeavesSilenceAlone) {
  std::vector<int16_t> frame(208);
  for (int n = 0; n < 208; ++n)
    frame[n] = static_cast<int16_t>(6000 * std::sin(0.25 * n) + 2000 * std::sin(1.9 * n) + (n * 7919 % 301) - 150);
  const std::vector<int16_t> before = frame;
  // The filter's memory starts at zero, as for the first frame of a signal.
  double memory[10] = {};
  encodertool::PostFilterFrame(frame.data(), 208, memory);
  double e0 = 0, e1 = 0, moved = 0;
  for (int n = 0; n < 208; ++n) {
    e0 += double(before[n]) * before[n];
    e1 += double(frame[n]) * frame[n];
    moved += std::abs(frame[n] - before[n]);
  }
  EXPECT_NEAR(e1 / e0, 1.0, 0.01);
  // Energy alone would also be kept by a filter that does nothing, so the samples must move by
  // more than 50 on average.
  EXPECT_GT(moved / 208, 50.0) << "the filter changed nothing";
  std::vector<int16_t> silent(208);
  double quiet[10] = {};
  // With no energy before or after, there is no ratio to scale by; the result must still be exact
  // zeros.
  encodertool::PostFilterFrame(silent.data(), 208, quiet);
  for (int16_t v : silent) ASSERT_EQ(v, 0);
}

}  // namespace
