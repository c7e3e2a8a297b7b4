// The ring of the two LZSS methods kept as the output window: a place in the ring is turned
// into the distance back from the byte about to be written, which the window checks, and the
// ring's first content is the window's history. No place can reach outside the ring, so only
// the input running out is damage.
#include "decode/lzss.h"

#include <string>

namespace vz {
namespace {

constexpr std::size_t kLzsRing = 2048;
constexpr std::size_t kLzsStart = kLzsRing - 17;
constexpr int kLzsPlaceBits = 11;
constexpr int kLzsLengthBits = 4;
constexpr std::size_t kLzsMinCopy = 2;

constexpr std::size_t kLz5Ring = 4096;
constexpr std::size_t kLz5Start = kLz5Ring - 18;
constexpr std::size_t kLz5MinCopy = 3;

// The ring whose first write goes to `start` as the window's history: oldest first, that is
// from `start` round to the place before it.
std::string History(const std::string& ring, std::size_t start) {
  return ring.substr(start) + ring.substr(0, start);
}

std::string Lz5Ring() {
  std::string ring;
  ring.reserve(kLz5Ring);
  for (int c = 0; c < 256; ++c) ring.append(13, static_cast<char>(c));
  for (int c = 0; c < 256; ++c) ring.push_back(static_cast<char>(c));
  for (int c = 255; c >= 0; --c) ring.push_back(static_cast<char>(c));
  ring.append(128, '\0');
  ring.append(kLz5Start - ring.size(), ' ');
  ring.append(kLz5Ring - kLz5Start, '\0');
  return ring;
}

// Where the next byte goes and how to copy from a place of the ring.
class Ring {
 public:
  Ring(OutWindow& window, std::size_t size, std::size_t start)
      : window_(window), mask_(size - 1), start_(start) {}

  // Copies `length` bytes from `place`: the bytes the ring holds there, each written before
  // the next is taken, as the ring is one with the output.
  bool Copy(std::size_t place, std::size_t length) {
    std::size_t next = (start_ + window_.produced()) & mask_;
    return window_.Copy(((next - place - 1) & mask_) + 1, length);
  }

 private:
  OutWindow& window_;
  std::size_t mask_;
  std::size_t start_;
};

}  // namespace

DecodeStatus DecodeLzs(ByteInput& in, std::uint64_t size, const ByteOutput& out) {
  OutWindow window(out, kLzsRing, size);
  window.Preset(History(std::string(kLzsRing, ' '), kLzsStart));
  Ring ring(window, kLzsRing, kLzsStart);
  HighFirstBits bits(in);
  while (!window.full()) {
    bool literal = bits.Get(1) != 0;
    if (literal) {
      std::uint8_t byte = static_cast<std::uint8_t>(bits.Get(8));
      if (bits.past_end()) break;
      if (!window.Put(byte)) break;
      continue;
    }
    std::size_t place = bits.Get(kLzsPlaceBits);
    std::size_t length = bits.Get(kLzsLengthBits) + kLzsMinCopy;
    if (bits.past_end() || !ring.Copy(place, length)) break;
  }
  return window.Finish();
}

DecodeStatus DecodeLz5(ByteInput& in, std::uint64_t size, const ByteOutput& out) {
  OutWindow window(out, kLz5Ring, size);
  window.Preset(History(Lz5Ring(), kLz5Start));
  Ring ring(window, kLz5Ring, kLz5Start);
  // Whole bytes only: a flag byte, then the literals and copies its bits announce.
  LowFirstBits bytes(in);
  unsigned flags = 0;  // the flag byte's bits still to use, above a marker bit
  while (!window.full()) {
    if (flags <= 1) flags = bytes.Get(8) | 0x100u;
    bool literal = flags & 1;
    flags >>= 1;
    if (literal) {
      std::uint8_t byte = static_cast<std::uint8_t>(bytes.Get(8));
      if (bytes.past_end() || !window.Put(byte)) break;
      continue;
    }
    std::size_t low = bytes.Get(8);
    std::size_t high = bytes.Get(8);
    if (bytes.past_end()) break;
    if (!ring.Copy((high & 0xF0) << 4 | low, (high & 0x0F) + kLz5MinCopy)) break;
  }
  return window.Finish();
}

}  // namespace vz
