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
  LsbBits lsb(a);
  EXPECT_EQ(lsb.Get(3), 4u);
  EXPECT_EQ(lsb.Get(6), 0x36u);
  ByteInput b(std::string_view("\xB4\x01", 2));
  MsbBits msb(b);
  EXPECT_EQ(msb.Peek(3), 5u);
  EXPECT_EQ(msb.Get(3), 5u);
  EXPECT_EQ(msb.Get(9), 0x140u);
  EXPECT_EQ(msb.Peek(8), 0x10u);  // looking past the end is not taking
  EXPECT_FALSE(msb.past_end());
  msb.Skip(4);
  EXPECT_FALSE(msb.past_end());
  msb.Skip(1);
  EXPECT_TRUE(msb.past_end());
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
