// The list of the shapes the menus animate ("menuvan.bin"): what it names, and the lists that are refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/menuanims.h"

namespace {

// A list with the head "MVAN", the version and the count as given, then each name in its 16-byte field.
std::string MenuList(const std::vector<std::string>& names, int version = 1, int count = -1) {
  const int n = count < 0 ? static_cast<int>(names.size()) : count;
  std::string bytes = "MVAN";
  bytes += {static_cast<char>(version), 0, static_cast<char>(n & 0xFF), static_cast<char>(n >> 8)};
  for (const std::string& name : names) {
    std::string field = name.substr(0, 16);
    field.resize(16, '\0');
    bytes += field;
  }
  return bytes;
}

std::vector<std::string> ParseMenuList(const std::string& bytes, std::string* why) {
  std::vector<std::string> names{"left over"};
  // A copy of its own size, so a read past the end is seen by the address sanitizer.
  std::vector<uint8_t> copy(bytes.begin(), bytes.end());
  if (!ParseMenuAnimationList(copy.data(), copy.size(), &names, why)) {
    EXPECT_TRUE(names.empty());
  }
  return names;
}

TEST(MenuAnimationList, NamesItsShapesInOrder) {
  std::string why;
  // The longest name leaves one zero in its field.
  EXPECT_EQ(ParseMenuList(MenuList({"vex.fsh", "teeoff.fsh", "a234567890.menu"}), &why),
            (std::vector<std::string>{"vex.fsh", "teeoff.fsh", "a234567890.menu"}));
  EXPECT_TRUE(ParseMenuList(MenuList({}), &why).empty());
}

TEST(MenuAnimationList, ListsThatAreNotOneAreRefusedWithTheReason) {
  const std::string good = MenuList({"vex.fsh", "butnet.fsh"});
  std::string longName(16, 'x');
  const struct {
    const char* what;
    std::string bytes;
    const char* why;
  } cases[] = {
      {"empty", "", "not a list"},
      {"head cut short", good.substr(0, 7), "not a list"},
      {"another file", "MVAX" + good.substr(4), "not a list"},
      {"a later version", MenuList({"vex.fsh"}, 2), "version"},
      {"a count past the file", MenuList({"vex.fsh"}, 1, 2), "length"},
      {"a count the menus never have", MenuList(std::vector<std::string>(65, "vex.fsh")), "more animations"},
      {"a count larger than the file in the high byte", MenuList({"vex.fsh"}, 1, 0x101), "more animations"},
      {"a name cut off", good.substr(0, good.size() - 3), "length"},
      {"bytes after the last name", good + "x", "length"},
      {"a name without its end", MenuList({longName}), "damaged"},
      {"an empty name", MenuList({""}), "damaged"},
      {"a name with a folder", MenuList({"..\\vex.fsh"}), "damaged"},
      {"a name with a blank", MenuList({"vex .fsh"}), "damaged"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string why;
    EXPECT_TRUE(ParseMenuList(c.bytes, &why).empty());
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
  }
}

}  // namespace
