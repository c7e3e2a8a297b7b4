// No Debian tool writes these streams, so a small encoder here writes them: the decoder must
// give back exactly what went in for every format's numbers, block split and code shape, and
// must end, with no more than the member's size, on every damaged stream.
#include "decode/lzh_static.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/decoded.h"

namespace vz {
namespace {

// Bits highest first, the last byte padded with zeros.
class BitWriter {
 public:
  void Put(std::uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i) {
      acc_ = static_cast<std::uint8_t>((acc_ << 1) | ((value >> i) & 1));
      if (++count_ == 8) {
        bytes_.push_back(static_cast<char>(acc_));
        acc_ = 0;
        count_ = 0;
      }
    }
  }
  std::string Finish() {
    if (count_ > 0) Put(0, 8 - count_);
    return bytes_;
  }

 private:
  std::string bytes_;
  std::uint8_t acc_ = 0;
  int count_ = 0;
};

// A literal (symbol < 256) or a copy (symbol 256 + length - 3, from `distance` back).
struct Token {
  int symbol;
  std::size_t distance = 0;
};

// How the encoder shapes each code.
enum class Shape {
  kBalanced,  // lengths differ by at most one
  kSkewed,    // lengths 1, 2, 3 ... up to 16 for the first 17 symbols used, the rest balanced
};

// Code lengths making a complete code over the symbols with a nonzero count: none when only
// one is used (the format then writes that symbol alone).
std::vector<std::uint8_t> Lengths(const std::vector<int>& counts, Shape shape) {
  std::vector<int> used;
  for (int s = 0; s < static_cast<int>(counts.size()); ++s) {
    if (counts[s] > 0) used.push_back(s);
  }
  std::vector<std::uint8_t> lengths(counts.size(), 0);
  if (used.size() < 2) return lengths;
  std::size_t k = used.size();
  std::size_t at = 0;
  int depth = 0;
  if (shape == Shape::kSkewed) {
    // Each of the first symbols takes half of what is left, the rest share the last half,
    // as long as the rest still fit in the lengths left.
    while (k - at > 2 && k - at - 1 <= (std::size_t{1} << (15 - depth))) {
      lengths[used[at++]] = static_cast<std::uint8_t>(++depth);
    }
    k -= at;
  }
  int bits = 0;
  while ((std::size_t{1} << bits) < k) ++bits;
  std::size_t shorter = (std::size_t{1} << bits) - k;
  for (std::size_t i = 0; i < k; ++i) {
    lengths[used[at + i]] = static_cast<std::uint8_t>(depth + (i < shorter ? bits - 1 : bits));
  }
  return lengths;
}

// The canonical codes for `lengths`.
std::vector<std::uint32_t> Codes(const std::vector<std::uint8_t>& lengths) {
  std::vector<std::uint32_t> codes(lengths.size(), 0);
  std::uint32_t code = 0;
  for (int len = 1; len <= 16; ++len) {
    for (std::size_t s = 0; s < lengths.size(); ++s) {
      if (lengths[s] == len) codes[s] = code++;
    }
    code <<= 1;
  }
  return codes;
}

int PositionCode(std::size_t distance) {
  std::size_t p = distance - 1;
  int code = 0;
  while (p >> code) ++code;
  return code;
}

void WriteSmallTree(BitWriter& w, const std::vector<std::uint8_t>& lengths,
                    const std::vector<int>& counts, int count_bits, int zeros_after) {
  int n = static_cast<int>(lengths.size());
  while (n > 0 && lengths[n - 1] == 0) --n;
  if (n == 0) {
    int only = 0;
    while (only < static_cast<int>(counts.size()) - 1 && counts[only] == 0) ++only;
    w.Put(0, count_bits);
    w.Put(only, count_bits);
    return;
  }
  w.Put(n, count_bits);
  for (int i = 0; i < n; ++i) {
    int len = lengths[i];
    if (len < 7) {
      w.Put(len, 3);
    } else {
      w.Put(7, 3);
      for (int k = 7; k < len; ++k) w.Put(1, 1);
      w.Put(0, 1);
    }
    if (i + 1 == zeros_after) {
      int zeros = 0;
      while (zeros < 3 && i + 1 + zeros < n && lengths[i + 1 + zeros] == 0) ++zeros;
      w.Put(zeros, 2);
      i += zeros;
    }
  }
}

// One block: its symbol count, its three trees, its symbols.
void WriteBlock(BitWriter& w, const std::vector<Token>& tokens, const LzhStaticParams& params,
                Shape shape) {
  std::vector<int> literal_counts(510, 0);
  std::vector<int> position_counts(params.position_codes, 0);
  for (const Token& t : tokens) {
    ++literal_counts[t.symbol];
    if (t.symbol >= 256) ++position_counts[PositionCode(t.distance)];
  }
  std::vector<std::uint8_t> literal = Lengths(literal_counts, shape);
  std::vector<std::uint8_t> position = Lengths(position_counts, Shape::kBalanced);

  // The literal tree's lengths as length-tree symbols: 3 + length, or a run of zeros.
  std::vector<std::pair<int, int>> runs;  // (symbol, extra bits value)
  int n = 510;
  while (n > 0 && literal[n - 1] == 0) --n;
  for (int i = 0; i < n;) {
    if (literal[i] != 0) {
      runs.push_back({literal[i] + 2, 0});
      ++i;
      continue;
    }
    int zeros = 0;
    while (i + zeros < n && literal[i + zeros] == 0) ++zeros;
    if (zeros == 19) {
      runs.push_back({0, 0});
      zeros = 18;
      ++i;
    }
    if (zeros <= 2) {
      runs.push_back({0, 0});
      zeros = 1;
    } else if (zeros <= 18) {
      runs.push_back({1, zeros - 3});
    } else {
      zeros = std::min(zeros, 531);
      runs.push_back({2, zeros - 20});
    }
    i += zeros;
  }
  std::vector<int> length_counts(19, 0);
  for (auto [symbol, extra] : runs) ++length_counts[symbol];
  std::vector<std::uint8_t> length_tree = Lengths(length_counts, Shape::kBalanced);

  w.Put(static_cast<std::uint32_t>(tokens.size()), 16);
  WriteSmallTree(w, length_tree, length_counts, 5, 3);
  if (n == 0) {
    int only = 0;
    while (literal_counts[only] == 0) ++only;
    w.Put(0, 9);
    w.Put(only, 9);
  } else {
    w.Put(n, 9);
    std::vector<std::uint32_t> codes = Codes(length_tree);
    for (auto [symbol, extra] : runs) {
      w.Put(codes[symbol], length_tree[symbol]);
      if (symbol == 1) w.Put(extra, 4);
      if (symbol == 2) w.Put(extra, 9);
    }
  }
  WriteSmallTree(w, position, position_counts, params.position_count_bits, -1);

  std::vector<std::uint32_t> literal_codes = Codes(literal);
  std::vector<std::uint32_t> position_codes = Codes(position);
  for (const Token& t : tokens) {
    w.Put(literal_codes[t.symbol], literal[t.symbol]);
    if (t.symbol < 256) continue;
    int p = PositionCode(t.distance);
    w.Put(position_codes[p], position[p]);
    if (p > 1)
      w.Put(static_cast<std::uint32_t>(t.distance - 1 - (std::size_t{1} << (p - 1))), p - 1);
  }
}

std::string Encode(const std::vector<Token>& tokens, const LzhStaticParams& params,
                   std::size_t block_symbols, Shape shape) {
  BitWriter w;
  for (std::size_t at = 0; at < tokens.size(); at += block_symbols) {
    std::size_t end = std::min(tokens.size(), at + block_symbols);
    WriteBlock(w, std::vector<Token>(tokens.begin() + at, tokens.begin() + end), params, shape);
  }
  return w.Finish();
}

// Greedy matching of 3 to 256 bytes against the last few places each 3-byte string was seen.
std::vector<Token> Tokenize(const std::string& data, std::size_t window) {
  std::vector<Token> tokens;
  std::map<std::string, std::vector<std::size_t>> seen;
  for (std::size_t i = 0; i < data.size();) {
    std::size_t best = 0;
    std::size_t best_distance = 0;
    if (i + 3 <= data.size()) {
      auto& places = seen[data.substr(i, 3)];
      for (std::size_t from : places) {
        if (i - from > window) continue;
        std::size_t len = 0;
        while (len < 256 && i + len < data.size() && data[from + len] == data[i + len]) ++len;
        if (len > best) {
          best = len;
          best_distance = i - from;
        }
      }
      places.push_back(i);
      if (places.size() > 8) places.erase(places.begin());
    }
    if (best >= 3) {
      tokens.push_back({static_cast<int>(256 + best - 3), best_distance});
      i += best;
    } else {
      tokens.push_back({static_cast<unsigned char>(data[i])});
      ++i;
    }
  }
  return tokens;
}

std::string Text(std::size_t size) {
  static const char* kWords[] = {"the ",   "file ",       "area ",    "upload ", "BBS ",
                                 "sysop ", "listing\r\n", "archive ", "of ",     "1993 "};
  std::mt19937 rng(7);
  std::string s;
  while (s.size() < size) s += kWords[rng() % 10];
  s.resize(size);
  return s;
}

std::string Noise(std::size_t size) {
  std::mt19937 rng(11);
  std::string s(size, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

using test::Decoded;

Decoded Decode(const std::string& packed, std::uint64_t size, const LzhStaticParams& params) {
  return test::DecodeWith(packed, [&](ByteInput& in, const ByteOutput& out) {
    return DecodeLzhStatic(in, size, params, out);
  });
}

struct Format {
  const char* name;
  LzhStaticParams params;
};
const Format kFormats[] = {
    {"lh4", kLh4}, {"lh5", kLh5}, {"lh6", kLh6}, {"lh7", kLh7}, {"arj", kArjStatic}};

TEST(LzhStatic, RoundTripsEveryFormatBlockSplitAndCodeShape) {
  struct Case {
    const char* what;
    std::string data;
    std::size_t block_symbols;
    Shape shape;
  };
  const Case cases[] = {
      {"text, one block", Text(20000), 65535, Shape::kBalanced},
      {"text, many blocks", Text(150000), 4000, Shape::kBalanced},
      {"text, codes up to 16 bits", Text(30000), 65535, Shape::kSkewed},
      {"noise", Noise(5000), 1000, Shape::kSkewed},
      {"one long run", std::string(70000, 'x'), 65535, Shape::kBalanced},
      {"one byte", "A", 1, Shape::kBalanced},
  };
  for (const Format& f : kFormats) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(f.name) + ": " + c.what);
      std::string packed =
          Encode(Tokenize(c.data, f.params.window), f.params, c.block_symbols, c.shape);
      Decoded d = Decode(packed, c.data.size(), f.params);
      EXPECT_EQ(d.status, DecodeStatus::kOk);
      EXPECT_TRUE(d.bytes == c.data);
    }
  }
}

TEST(LzhStatic, CopiesReachTheFarEndOfTheWindowAndBeforeTheStartAsSpaces) {
  for (const Format& f : kFormats) {
    SCOPED_TRACE(f.name);
    std::string head = Noise(f.params.window);
    // Three bytes from before the first one, then the whole window back.
    std::vector<Token> tokens = {{256, 2}};
    for (unsigned char c : head) tokens.push_back({c});
    tokens.push_back({256 + 7, f.params.window});
    std::string want = "   " + head + head.substr(0, 10);
    Decoded d = Decode(Encode(tokens, f.params, 65535, Shape::kBalanced), want.size(), f.params);
    EXPECT_EQ(d.status, DecodeStatus::kOk);
    EXPECT_TRUE(d.bytes == want);
  }
}

TEST(LzhStatic, ACopyBeyondTheWindowIsDamage) {
  // Position codes reach past the window only where the window is smaller than they allow.
  for (const Format& f : {kFormats[0], kFormats[4]}) {
    SCOPED_TRACE(f.name);
    std::string head = Noise(f.params.window + 1);
    std::vector<Token> tokens;
    for (unsigned char c : head) tokens.push_back({c});
    tokens.push_back({256, f.params.window + 1});
    Decoded d =
        Decode(Encode(tokens, f.params, 65535, Shape::kBalanced), head.size() + 3, f.params);
    EXPECT_EQ(d.status, DecodeStatus::kDamaged);
    EXPECT_LE(d.bytes.size(), head.size());
  }
}

TEST(LzhStatic, ImpossibleTablesAreDamage) {
  // Hand-built block openings for kLh5: a symbol count, then the length tree.
  auto block = [](auto&& write) {
    BitWriter w;
    w.Put(1, 16);
    write(w);
    return w.Finish() + std::string(8, '\0');
  };
  struct Case {
    const char* what;
    std::string packed;
  };
  const Case cases[] = {
      {"more length-tree lengths than symbols", block([](BitWriter& w) { w.Put(20, 5); })},
      {"a single length-tree symbol out of range", block([](BitWriter& w) {
         w.Put(0, 5);
         w.Put(19, 5);
       })},
      {"a code length over 16", block([](BitWriter& w) {
         w.Put(1, 5);
         w.Put(7, 3);
         for (int i = 0; i < 10; ++i) w.Put(1, 1);
         w.Put(0, 1);
       })},
      {"three codes of one bit", block([](BitWriter& w) {
         w.Put(3, 5);
         for (int i = 0; i < 3; ++i) w.Put(1, 3);
         w.Put(0, 2);
       })},
      {"more literal lengths than symbols", block([](BitWriter& w) {
         w.Put(0, 5);
         w.Put(4, 5);  // every literal length is 2
         w.Put(511, 9);
       })},
      {"a single literal out of range", block([](BitWriter& w) {
         w.Put(0, 5);
         w.Put(0, 5);
         w.Put(510, 9);
       })},
      {"a zero run past the last literal", block([](BitWriter& w) {
         w.Put(0, 5);
         w.Put(2, 5);  // every entry a run of 20 + 9 bits
         w.Put(510, 9);
         for (int i = 0; i < 2; ++i) w.Put(511, 9);
       })},
      {"more position lengths than codes", block([](BitWriter& w) {
         w.Put(0, 5);
         w.Put(0, 5);
         w.Put(0, 9);
         w.Put('a', 9);
         w.Put(15, 4);
       })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Decoded d = Decode(c.packed, 100, kLh5);
    EXPECT_EQ(d.status, DecodeStatus::kDamaged);
    EXPECT_TRUE(d.bytes.empty());
  }
}

TEST(LzhStatic, ACodeMissingFromAnIncompleteTreeIsDamage) {
  // Literal tree: 'a' has the one-bit code 0 and code 1 is missing.
  BitWriter w;
  w.Put(3, 16);
  w.Put(4, 5);  // length tree: 0, 0, 1, (no zeros), 1: a zero run is 0, length 1 is 1
  w.Put(0, 3);
  w.Put(0, 3);
  w.Put(1, 3);
  w.Put(0, 2);
  w.Put(1, 3);
  w.Put('a' + 1, 9);
  w.Put(0, 1);  // 20 + 77 zeros, then length 1 for 'a'
  w.Put('a' - 20, 9);
  w.Put(1, 1);
  w.Put(0, 4);  // position tree: code 0 alone
  w.Put(0, 4);
  w.Put(0, 1);  // 'a', 'a', then the missing code
  w.Put(0, 1);
  w.Put(1, 1);
  Decoded d = Decode(w.Finish(), 3, kLh5);
  EXPECT_EQ(d.status, DecodeStatus::kDamaged);
  EXPECT_EQ(d.bytes, "aa");
}

TEST(LzhStatic, TruncatedOrCorruptStreamsEndWithinTheSize) {
  std::string data = Text(3000) + Noise(500);
  std::string packed = Encode(Tokenize(data, kLh5.window), kLh5, 700, Shape::kSkewed);
  for (std::size_t n = 0; n < packed.size(); ++n) {
    Decoded d = Decode(packed.substr(0, n), data.size(), kLh5);
    ASSERT_EQ(d.status, DecodeStatus::kDamaged) << n;
    ASSERT_LE(d.bytes.size(), data.size()) << n;
  }
  std::mt19937 rng(3);
  for (int i = 0; i < 2000; ++i) {
    std::string bad = packed;
    for (int k = 0; k < 3; ++k) bad[rng() % bad.size()] ^= static_cast<char>(1 + rng() % 255);
    for (const Format& f : kFormats) {
      Decoded d = Decode(bad, data.size(), f.params);
      ASSERT_LE(d.bytes.size(), data.size());
      if (d.status == DecodeStatus::kOk) {
        ASSERT_EQ(d.bytes.size(), data.size());
      }
    }
  }
}

TEST(LzhStatic, RefusedOutputStops) {
  std::string data = Text(200000);
  std::string packed = Encode(Tokenize(data, kLh6.window), kLh6, 65535, Shape::kBalanced);
  ByteInput in(packed);
  std::size_t given = 0;
  ByteOutput out = [&](std::string_view b) {
    given += b.size();
    return given < 70000;
  };
  EXPECT_EQ(DecodeLzhStatic(in, data.size(), kLh6, out), DecodeStatus::kStopped);
  EXPECT_LT(given, data.size());
}

}  // namespace
}  // namespace vz
