#pragma once
// A host file's bytes, whole: read ("" when it cannot be read) and written over.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace hostbytes {

inline std::string Read(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void Write(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace hostbytes
