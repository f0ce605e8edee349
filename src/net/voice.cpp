/*
 * Turns a raw recording into a payload to send, turns a payload back into a playable image, and
 * queues received payloads until they are played. ShapeVoiceRecording mutes long quiet stretches,
 * raises the volume and, for kinds other than 0, codes the result; VoicePlayImage decodes where
 * needed and puts a patched header in front. VoiceQueue keeps a message in memory when it arrives
 * at an empty queue and writes later ones to files. A player copies the oldest with Front and
 * removes it with PopFront once done. Store, Front, PopFront and Size each take the mutex, so
 * storing and playing may happen on different threads.
 */
#include "net/voice.h"

#include <fnmatch.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "voxdec.h"
#include "voxenc.h"
#include "platformlib/core/byteorder.h"
#include "windows.h"

namespace net {
namespace {

// Template that VoicePlayImage copies in front of the samples and then patches at bytes 11 to 14,
// 17, 20 and 21.
constexpr uint8_t kHeader[kVoiceHeaderBytes] = {0x50, 0x54, 0x00, 0x02, 0x24, 0x00, 0x00, 0x00, 0xFD, 0x85, 0x04, 0x00,
                                                0x00, 0x00, 0x00, 0x81, 0x01, 0x08, 0x84, 0x02, 0x1F, 0x40, 0x88, 0x04,
                                                0x00, 0x00, 0x00, 0x24, 0x8A, 0x04, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00};
// The first 500 quiet samples in a row pass unmuted and zeros start with the 501st, so short
// pauses keep their sound.
constexpr uint32_t kSilentRun = 500;

}  // namespace

std::vector<uint8_t> ShapeVoiceRecording(int kind, const uint8_t* recording, uint32_t bytes) {
  bytes = std::min(bytes, VoiceMaxRecording(kind));
  if (kind == 0) {
    // Starts at 1 so that a silent or empty recording does not divide by zero below.
    int peak = 1;
    for (uint32_t i = 0; i < bytes; ++i) peak = std::max(peak, std::abs(recording[i] - 128));
    // Whole-number gain of at most 8: a peak of 30 gives 127 / 30 = 4, a peak of 10 gives 12 and
    // is cut to 8.
    const int gain = std::min(127 / peak, 8);
    std::vector<uint8_t> out(bytes);
    uint32_t run = 0;
    for (uint32_t i = 0; i < bytes; ++i) {
      // Flipping the top bit turns samples centred on 128 into signed ones, so 138 (0x8A) becomes
      // 10. The payload carries the signed form.
      int v = static_cast<int8_t>(recording[i] ^ 0x80);
      if (v >= -1 && v <= 1) {
        if (++run > kSilentRun) v = 0;
      } else {
        run = 0;
      }
      out[i] = static_cast<uint8_t>(v * gain);
    }
    return out;
  }
  const uint32_t count = bytes / 2;
  std::vector<uint8_t> samples(count * 2);
  uint32_t run = 0;
  int peak = 1;
  // The gain depends on the peak of the whole recording, so the muted values wait here until the
  // first pass is done.
  std::vector<int> values(count);
  for (uint32_t i = 0; i < count; ++i) {
    int v = static_cast<int16_t>(ReadLE16(recording + 2 * i));
    if (v >= -127 && v <= 127) {
      if (++run > kSilentRun) v = 0;
    } else {
      run = 0;
    }
    values[i] = v;
    peak = std::max(peak, std::abs(v));
  }
  const int gain = std::min(32767 / peak, 8);
  for (uint32_t i = 0; i < count; ++i) WriteLE16(samples.data() + 2 * i, static_cast<uint16_t>(values[i] * gain));
  // The codec library writes 28 bytes for each whole 416 of samples, never more.
  std::vector<uint8_t> coded(samples.size() / 416 * 28 + 28, 0);
  // For a full recording of 112000 bytes the buffer holds 269 * 28 + 28 = 7560 bytes; the resize
  // then cuts it to what was coded.
  const uint32_t n = Encode(samples.data(), static_cast<uint32_t>(samples.size()), coded.data());
  coded.resize(std::min<size_t>(n, coded.size()));
  return coded;
}

std::vector<uint8_t> VoicePlayImage(int kind, const uint8_t* payload, uint32_t bytes) {
  const uint32_t room = VoiceMaxRecording(kind);
  if (bytes > room) return {};
  // Sized for the longest recording because the decoded length is known only after Decode, which
  // gets `room` as its limit; the unused tail is cut off below.
  std::vector<uint8_t> image(kVoiceHeaderBytes + room);
  uint32_t samples = bytes;
  if (kind == 0) {
    if (bytes) std::memcpy(image.data() + kVoiceHeaderBytes, payload, bytes);
  } else {
    samples = Decode(payload, bytes, image.data() + kVoiceHeaderBytes, room);
  }
  image.resize(kVoiceHeaderBytes + samples);
  std::memcpy(image.data(), kHeader, kVoiceHeaderBytes);
  const uint32_t count = kind == 0 ? samples : samples / 2;
  // The count of samples, not bytes, goes in with its high byte first: 77175 is 0x00012D77 and is
  // stored as 00 01 2D 77.
  image[11] = static_cast<uint8_t>(count >> 24);
  image[12] = static_cast<uint8_t>(count >> 16);
  image[13] = static_cast<uint8_t>(count >> 8);
  image[14] = static_cast<uint8_t>(count);
  image[17] = kind == 0 ? 8 : 16;
  const uint32_t rate = kind == 0 ? 11025 : 8000;
  image[20] = static_cast<uint8_t>(rate >> 8);
  image[21] = static_cast<uint8_t>(rate);
  return image;
}

VoiceQueue::~VoiceQueue() = default;

namespace {
std::string FolderPrefix(const std::string& folder) {
  return folder.empty() || folder.back() == '/' ? folder : folder + "/";
}
}  // namespace

std::string VoiceQueue::FileOf(uint32_t number) const {
  const std::string prefix = FolderPrefix(folder_);
  // 32 extra bytes cover "voice", a sign and ten digits, ".wxx" and the closing zero, 21 in all.
  std::vector<char> name(prefix.size() + 32);
  std::snprintf(name.data(), name.size(), "%svoice%-d.wxx", prefix.c_str(), static_cast<int>(number));
  return name.data();
}

bool VoiceQueue::Store(uint32_t number, const uint8_t* message, uint32_t length) {
  if (!message || length < 4 || ReadLE32(message) != kVoiceMessageCode) return false;
  const uint8_t* payload = message + 4;
  const uint32_t bytes = length - 4;
  // A payload that a recording of this kind cannot make is not kept.
  if (bytes > VoiceMaxRecording(kind_)) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  try {
    // Room for the node is made before a file is written, so running out of memory here leaves no
    // file without a node.
    nodes_.reserve(nodes_.size() + 1);
  } catch (const std::bad_alloc&) {
    OutputDebugStringA("Out of Memory in Voice Save");
    return false;
  }
  // A message in memory is therefore always at the front; everything behind it waits in a file.
  if (nodes_.empty()) {
    Node node{number, {}, false};
    try {
      node.data.assign(payload, payload + bytes);
    } catch (const std::bad_alloc&) {
      OutputDebugStringA("Out of memory creating voice buffer");  // kept without its sound
    }
    nodes_.push_back(std::move(node));
    return true;
  }
  std::ofstream f(FileOf(number), std::ios::binary | std::ios::trunc);
  // The flush brings out write errors while the message can still be refused, before a node points
  // at the file.
  if (!f.write(reinterpret_cast<const char*>(payload), bytes) || !f.flush()) return false;
  nodes_.push_back({number, {}, true});
  return true;
}

bool VoiceQueue::Front(std::vector<uint8_t>* payload) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (nodes_.empty()) return false;
  const Node& n = nodes_.front();
  if (!n.inFile) {
    *payload = n.data;
    return true;
  }
  std::ifstream f(FileOf(n.number), std::ios::binary | std::ios::ate);
  if (!f) {
    OutputDebugStringA("Error opening voice file");
    return false;
  }
  const std::streamoff fileLength = f.tellg();
  // The length is checked before it sizes the buffer, so an oversized file costs no memory.
  if (fileLength < 0 || static_cast<uint64_t>(fileLength) > VoiceMaxRecording(kind_)) {
    OutputDebugStringA("Error in Voice File Read - length read != fileLength");
    return false;
  }
  payload->assign(static_cast<size_t>(fileLength), 0);
  f.seekg(0);
  if (!f.read(reinterpret_cast<char*>(payload->data()), fileLength) || f.gcount() != fileLength) {
    OutputDebugStringA("Error in Voice File Read - length read != fileLength");
    return false;
  }
  return true;
}

void VoiceQueue::PopFront() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (nodes_.empty()) return;
  if (nodes_.front().inFile) {
    // With an error code the removal does not throw, and the node goes even when the file cannot
    // be deleted.
    std::error_code ec;
    std::filesystem::remove(FileOf(nodes_.front().number), ec);
  }
  nodes_.erase(nodes_.begin());
}

size_t VoiceQueue::Size() {
  std::lock_guard<std::mutex> lock(mutex_);
  return nodes_.size();
}

// Takes no lock and leaves the nodes alone, so it belongs after the threads using the queue have
// ended. The pattern matches each name ending in ".wxx", whatever its number.
void VoiceQueue::RemoveFiles() {
  const std::string prefix = FolderPrefix(folder_);
  std::vector<char> pattern(prefix.size() + 8);
  std::snprintf(pattern.data(), pattern.size(), "%s*.wxx", prefix.c_str());
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder_.empty() ? "." : folder_, ec)) {
    const std::string path = prefix + e.path().filename().string();
    if (fnmatch(pattern.data(), path.c_str(), FNM_PATHNAME) == 0) std::filesystem::remove(e.path(), ec);
  }
}

}  // namespace net
