// The distilled decoder on every distilled member of the corpus (each must match its stored
// CRC, and unar's bytes wherever unar gets them right), on hand-made members that show one
// rule each, and on damaged and impossible input.
#include "decode/distill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "decode/decode_io.h"
#include "support/pak_streams.h"

namespace vz {
namespace {

using test::Decode;
using test::LsbWriter;

constexpr int kEnd = 256;
constexpr int kEntryWidth = 10;

// A prefix code over `symbols` shaped as a comb: the i-th is i 1-bits then a 0, the last as
// many 1-bits as the one before it has.
class Comb {
 public:
  explicit Comb(std::vector<int> symbols) : symbols_(std::move(symbols)) {}

  void WriteTable(LsbWriter& w) const {
    int k = static_cast<int>(symbols_.size());
    int count = 2 * (k - 1);
    std::vector<int> entries(count);
    for (int d = 0; d <= k - 2; ++d) {
      int pair = 2 * (k - 2 - d);
      entries[pair] = count + symbols_[d];
      entries[pair + 1] = d < k - 2 ? pair - 2 : count + symbols_[k - 1];
    }
    w.Put(count, 16).Put(kEntryWidth, 8);
    for (int e : entries) w.Put(e, kEntryWidth);
  }

  void WriteSymbol(LsbWriter& w, int symbol) const {
    int k = static_cast<int>(symbols_.size());
    int d =
        static_cast<int>(std::find(symbols_.begin(), symbols_.end(), symbol) - symbols_.begin());
    w.Put((1u << d) - 1, d);
    if (d < k - 1) w.Put(0, 1);
  }

 private:
  std::vector<int> symbols_;
};

// One step of a hand-made member: a symbol, and for a copy the distance value's code and the
// further bits after it.
struct Step {
  int symbol;
  std::uint32_t distance_code = 0;
  int distance_length = 0;
  std::uint32_t further = 0;
  int further_length = 0;
};

std::string Member(const std::vector<Step>& steps) {
  std::vector<int> symbols;
  for (const Step& s : steps) {
    if (std::find(symbols.begin(), symbols.end(), s.symbol) == symbols.end()) {
      symbols.push_back(s.symbol);
    }
  }
  if (symbols.size() < 2) symbols.push_back(kEnd + 100);
  Comb comb(symbols);
  LsbWriter w;
  comb.WriteTable(w);
  for (const Step& s : steps) {
    comb.WriteSymbol(w, s.symbol);
    w.Put(s.distance_code, s.distance_length).Put(s.further, s.further_length);
  }
  return w.Bytes();
}

// Distance values 1 and 2 (distances 2 and 3 before any further bits) in the fixed code.
constexpr std::uint32_t kValue1 = 0x02, kValue2 = 0x04;
constexpr int kValueLength = 4;

TEST(Distill, CorpusMembersMatchTheirCrcAndUnar) {
  if (!test::ExpectCorpusMembersDecoded(11, DecodeDistilled)) GTEST_SKIP() << "no corpus";
}

TEST(Distill, HandMadeMembers) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::uint64_t size;
    DecodeStatus status;
    std::string bytes;
  };
  const std::vector<Step> hi = {{'H'}, {'i'}, {kEnd}};
  const std::vector<Case> cases = {
      {"bytes, then the end", hi, 2, DecodeStatus::kOk, "Hi"},
      {"a copy overlapping itself",
       {{'a'}, {'b'}, {259, kValue1, kValueLength}, {kEnd}},
       7,
       DecodeStatus::kOk,
       "abababa"},
      {"a copy from before the first byte takes spaces",
       {{'x'}, {258, kValue2, kValueLength}, {kEnd}},
       5,
       DecodeStatus::kOk,
       "x  x "},
      {"from the fifth byte on, one further distance bit",
       {{'a'}, {'b'}, {'c'}, {'d'}, {257, kValue1, kValueLength, 1, 1}, {kEnd}},
       7,
       DecodeStatus::kOk,
       "abcdabc"},
      {"the end before the size", hi, 3, DecodeStatus::kDamaged, "Hi"},
      {"the size before the end", hi, 1, DecodeStatus::kOk, "H"},
      // The two padding bits of the last byte read as two more H.
      {"the bytes run out with no end", {{'H'}, {'i'}}, 5, DecodeStatus::kDamaged, "HiHH"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::Decoded d = Decode(DecodeDistilled, Member(c.steps), c.size);
    EXPECT_EQ(d.status, c.status);
    EXPECT_EQ(d.bytes, c.bytes);
  }
}

TEST(Distill, ImpossibleCodeTablesAreDamage) {
  auto header = [](int count, int width) { return LsbWriter().Put(count, 16).Put(width, 8); };
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"no entries", header(0, 10).Put(0, 32).Bytes()},
      {"one entry", header(1, 10).Put(300, 10).Put(0, 32).Bytes()},
      {"too many entries", header(0x275, 10).Bytes() + std::string(800, '\xFF')},
      {"entries of no width", header(2, 0).Put(0, 32).Bytes()},
      {"entries wider than 24 bits", header(2, 25).Put(0, 32).Put(0, 32).Bytes()},
      {"the table cut short", header(4, 10).Put(5, 10).Bytes()},
      {"a pair leading to itself", header(2, 10).Put(0, 10).Put(0, 10).Put(0, 32).Bytes()},
      {"a pair leading past the table",
       header(4, 10).Put(4 + 'a', 10).Put(4 + kEnd, 10).Put(3, 10).Put(3, 10).Put(0, 32).Bytes()},
  };
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    test::Decoded d = Decode(DecodeDistilled, bytes, 10);
    EXPECT_EQ(d.status, DecodeStatus::kDamaged);
    EXPECT_TRUE(d.bytes.empty());
  }
}

TEST(Distill, DamagedRealMemberNeverOverrunsItsSize) {
  std::vector<test::CorpusMember> members = test::CorpusPakMembers(11);
  if (members.empty()) GTEST_SKIP() << "no corpus";
  const test::PakMember& m =
      std::min_element(members.begin(), members.end(), [](const auto& a, const auto& b) {
        return a.member.packed.size() < b.member.packed.size();
      })->member;
  std::string whole = Decode(DecodeDistilled, m.packed, m.size).bytes;
  for (std::size_t n = 0; n < m.packed.size(); ++n) {
    test::Decoded cut = Decode(DecodeDistilled, std::string_view(m.packed).substr(0, n), m.size);
    ASSERT_LE(cut.bytes.size(), m.size) << "cut at " << n;
    ASSERT_EQ(whole.compare(0, cut.bytes.size(), cut.bytes), 0) << "cut at " << n;
    if (cut.status == DecodeStatus::kOk) {
      ASSERT_EQ(cut.bytes, whole) << "cut at " << n;
    }
    std::string flipped = m.packed;
    flipped[n] = static_cast<char>(~flipped[n]);
    test::Decoded bad = Decode(DecodeDistilled, flipped, m.size);
    ASSERT_LE(bad.bytes.size(), m.size) << "flipped at " << n;
    if (bad.status == DecodeStatus::kOk) {
      ASSERT_EQ(bad.bytes.size(), m.size) << "flipped at " << n;
    }
  }
}

TEST(Distill, RefusedOutputStops) {
  std::string member = Member({{'a'}, {'b'}, {259, kValue1, kValueLength}, {kEnd}});
  ByteInput in(member);
  ByteOutput refuse = [](std::string_view) { return false; };
  EXPECT_EQ(DecodeDistilled(in, 7, refuse), DecodeStatus::kStopped);
}

}  // namespace
}  // namespace vz
