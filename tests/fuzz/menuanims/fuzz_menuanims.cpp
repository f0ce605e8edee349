// Menu animation list fuzz entry: whatever the bytes, nothing is read past them and every name taken is a plain
// file name shorter than its field.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "frontend/menuanims.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> copy(data, data + size);
  std::vector<std::string> names;
  std::string why;
  const bool ok = ParseMenuAnimationList(copy.data(), copy.size(), &names, &why);
  if (!ok && (!names.empty() || why.empty())) std::abort();
  if (names.size() > kMenuAnimationMax) std::abort();
  for (const std::string& name : names)
    if (name.empty() || name.size() >= kMenuAnimationNameBytes || name.find_first_of("\\/| ") != std::string::npos)
      std::abort();
  return 0;
}
