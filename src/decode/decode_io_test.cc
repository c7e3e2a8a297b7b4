// The window's bounds are what keeps a hostile copy inside the member; the input's end is what
// keeps a truncated member from looping.
#include "decode/decode_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace vz {
namespace {

TEST(DecodeIo, InputEndsWithZerosAndSaysSo) {
  ByteInput in(std::string_view("ab"));
  EXPECT_EQ(in.Get(), 'a');
  EXPECT_FALSE(in.AtEnd());
  EXPECT_EQ(in.Get(), 'b');
  EXPECT_TRUE(in.AtEnd());
  EXPECT_FALSE(in.overrun());
  EXPECT_EQ(in.Get(), 0);
  EXPECT_TRUE(in.overrun());
}

TEST(DecodeIo, FilledInputStopsAtItsLength) {
  std::string data(200000, 'x');
  std::size_t at = 0;
  ByteInput in(
      [&](char* b, std::size_t n) {
        std::size_t k = std::min(n, data.size() - at);
        std::copy_n(data.data() + at, k, b);
        at += k;
        return static_cast<long>(k);
      },
      150000);
  std::string got(160000, '\0');
  EXPECT_EQ(in.Read(got.data(), got.size()), 150000u);
  EXPECT_TRUE(in.overrun());
  EXPECT_EQ(in.consumed(), 150000u);
}

TEST(DecodeIo, BitsInBothOrders) {
  ByteInput a(std::string_view("\xB4\x01", 2));
  LowFirstBits low(a);
  EXPECT_EQ(low.Get(3), 4u);
  EXPECT_EQ(low.Get(6), 0x36u);
  ByteInput b(std::string_view("\xB4\x01", 2));
  HighFirstBits high(b);
  EXPECT_EQ(high.Peek(3), 5u);
  EXPECT_EQ(high.Get(3), 5u);
  EXPECT_EQ(high.Get(9), 0x140u);
  EXPECT_EQ(high.Peek(8), 0x10u);  // looking past the end is not taking
  EXPECT_FALSE(high.past_end());
  high.Skip(4);
  EXPECT_FALSE(high.past_end());
  high.Skip(1);
  EXPECT_TRUE(high.past_end());
}

// The bit `i` of `data` in the reader's order, 0 past its end.
template <BitOrder kOrder>
unsigned BitAt(std::string_view data, std::size_t i) {
  if (i / 8 >= data.size()) return 0;
  unsigned byte = static_cast<unsigned char>(data[i / 8]);
  return (kOrder == BitOrder::kLowestFirst ? byte >> (i % 8) : byte >> (7 - i % 8)) & 1;
}

// Every width, on inputs short and long enough for the 8-byte loads, in a buffer that ends
// part-way: each value is the bits one at a time would give, and past_end() turns true at the
// first bit taken past the end, in either order, whatever was looked at before.
template <BitOrder kOrder>
void ReadsAsBitByBit() {
  std::string data;
  for (int i = 0; i < 40; ++i) data += static_cast<char>(i * 73 + 29);
  for (std::size_t length : {0, 1, 7, 8, 9, 17, 40}) {
    std::string_view part(data.data(), length);
    std::size_t at = 0;
    ByteInput in(
        [&](char* out, std::size_t n) {  // a few bytes a read: refills fall anywhere
          std::size_t k = std::min<std::size_t>({n, 5, part.size() - at});
          std::copy_n(part.data() + at, k, out);
          at += k;
          return static_cast<long>(k);
        },
        length);
    BitReader<kOrder> bits(in);
    std::size_t taken = 0;
    for (int step = 0; taken <= 8 * length + 30; ++step) {
      int n = 1 + step * 7 % 24;
      std::uint32_t want = 0;
      for (int k = 0; k < n; ++k) {
        unsigned bit = BitAt<kOrder>(part, taken + static_cast<std::size_t>(k));
        want |= kOrder == BitOrder::kLowestFirst ? bit << k : bit << (n - 1 - k);
      }
      if (step % 3 == 0) bits.Peek(24);
      ASSERT_EQ(bits.Get(n), want) << length << " " << taken;
      taken += static_cast<std::size_t>(n);
      ASSERT_EQ(bits.past_end(), taken > 8 * length) << length << " " << taken;
    }
  }
}

TEST(DecodeIo, BitsLowestFirstAreTheBitsOneAtATime) { ReadsAsBitByBit<BitOrder::kLowestFirst>(); }
TEST(DecodeIo, BitsHighestFirstAreTheBitsOneAtATime) { ReadsAsBitByBit<BitOrder::kHighestFirst>(); }

// A stretch that cannot be read is taken as its end.
TEST(DecodeIo, BitsOfAFailedReadArePastTheEnd) {
  ByteInput in([](char*, std::size_t) { return -1L; }, 100);
  LowFirstBits bits(in);
  bits.Peek(8);
  EXPECT_FALSE(bits.past_end());
  EXPECT_EQ(bits.Get(1), 0u);
  EXPECT_TRUE(bits.past_end());
}

TEST(DecodeIo, WindowCopiesWithinBoundsOnly) {
  std::string out;
  ByteOutput sink = [&](std::string_view b) {
    out.append(b);
    return true;
  };
  OutWindow w(sink, 4096, 10);
  EXPECT_TRUE(w.Put('a'));
  EXPECT_TRUE(w.Put('b'));
  EXPECT_TRUE(w.Copy(2, 5));  // overlapping: ababa
  EXPECT_FALSE(w.Copy(8, 1));
  EXPECT_TRUE(w.damaged());
  EXPECT_EQ(w.Finish(), DecodeStatus::kDamaged);
  EXPECT_EQ(out, "abababa");
}

TEST(DecodeIo, PresetHistoryIsReachableButNeverOutput) {
  std::string out;
  ByteOutput sink = [&](std::string_view b) {
    out.append(b);
    return true;
  };
  OutWindow w(sink, 8, 6);
  w.Preset("0123456789");  // only the last 8 bytes fit the window
  EXPECT_EQ(w.Back(8), '2');
  EXPECT_TRUE(w.Copy(3, 2));  // "78"
  EXPECT_TRUE(w.Put('x'));
  EXPECT_TRUE(w.Copy(8, 3));  // from '5': "567"
  EXPECT_FALSE(w.Copy(9, 1));
  EXPECT_EQ(w.Finish(), DecodeStatus::kDamaged);
  EXPECT_EQ(out, "78x567");
}

TEST(DecodeIo, WindowFlushesLargeOutputInOrderAndStopsAtTheSize) {
  std::string out;
  ByteOutput sink = [&](std::string_view b) {
    out.append(b);
    return true;
  };
  const std::uint64_t size = 300000;
  OutWindow w(sink, 32768, size);
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(w.Put(static_cast<std::uint8_t>(i)));
  while (!w.full()) ASSERT_TRUE(w.Copy(1000, 777));
  EXPECT_EQ(w.Finish(), DecodeStatus::kOk);
  ASSERT_EQ(out.size(), size);
  for (std::size_t i = 0; i < size; ++i)
    ASSERT_EQ(static_cast<std::uint8_t>(out[i]), (i % 1000) & 0xFF) << i;
}

// Copies of every kind (short and long, overlapping their source or not, reaching into the
// preset history, crossing the ring's end and the points where it flushes) give what copying
// one byte at a time from the whole output gives.
TEST(DecodeIo, WindowCopiesAsOneByteAtATime) {
  struct Case {
    std::size_t window;
    std::size_t max_length;
  };
  for (Case c : {Case{8192, 10}, Case{8192, 300}, Case{65536, 70000}, Case{26624, 5000}}) {
    std::string out;
    ByteOutput sink = [&](std::string_view b) {
      out.append(b);
      return true;
    };
    const std::uint64_t size = 400000;
    OutWindow w(sink, c.window, size);
    w.Preset(c.window, '.');
    std::string model(c.window, '.');
    std::uint32_t seed = 12345;
    auto next = [&](std::uint32_t bound) {
      seed = seed * 1103515245 + 12345;
      return (seed >> 8) % bound;
    };
    while (!w.full()) {
      if (next(4) == 0) {
        char byte = static_cast<char>('a' + next(26));
        ASSERT_TRUE(w.Put(static_cast<std::uint8_t>(byte)));
        model += byte;
        continue;
      }
      // Mostly short distances, some as far as the window reaches.
      std::size_t reach = std::min<std::size_t>(c.window, model.size());
      std::size_t distance = 1 + (next(3) == 0 ? next(static_cast<std::uint32_t>(reach))
                                               : next(std::min<std::uint32_t>(20, reach)));
      std::size_t length = 1 + next(static_cast<std::uint32_t>(c.max_length));
      ASSERT_TRUE(w.Copy(distance, length));
      for (std::size_t i = 0; i < length; ++i) model += model[model.size() - distance];
    }
    EXPECT_EQ(w.Finish(), DecodeStatus::kOk);
    ASSERT_EQ(out.size(), size);
    EXPECT_TRUE(out == model.substr(c.window, size)) << c.window << " " << c.max_length;
  }
}

TEST(DecodeIo, RefusedOutputStops) {
  ByteOutput sink = [](std::string_view) { return false; };
  OutWindow w(sink, 4096, 1 << 20);
  bool ok = true;
  for (int i = 0; i < (1 << 20) && ok; ++i) ok = w.Put('z');
  EXPECT_FALSE(ok);
  EXPECT_EQ(w.Finish(), DecodeStatus::kStopped);
}

TEST(DecodeIo, Crc32IsTheZipOne) {
  EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(Crc32("56789", Crc32("1234")), 0xCBF43926u);
}

TEST(DecodeIo, Crc16IsTheArcOne) {
  EXPECT_EQ(Crc16Arc("123456789"), 0xBB3D);
  EXPECT_EQ(Crc16Arc("56789", Crc16Arc("1234")), 0xBB3D);
}

// Several bytes are taken at a time: every length and every split point gives what one bit at
// a time gives.
TEST(DecodeIo, Crc16OfAnyLengthAndSplitIsTheBitwiseOne) {
  std::string data;
  for (int i = 0; i < 70; ++i) data += static_cast<char>(i * 37 + 11);
  auto bitwise = [](std::string_view bytes) {
    unsigned crc = 0;
    for (unsigned char c : bytes) {
      crc ^= c;
      for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    return static_cast<std::uint16_t>(crc);
  };
  std::string_view all(data);
  for (std::size_t n = 0; n <= all.size(); ++n) {
    std::uint16_t want = bitwise(all.substr(0, n));
    EXPECT_EQ(Crc16Arc(all.substr(0, n)), want) << n;
    std::size_t split = n / 3;
    EXPECT_EQ(Crc16Arc(all.substr(split, n - split), Crc16Arc(all.substr(0, split))), want) << n;
  }
}

}  // namespace
}  // namespace vz
