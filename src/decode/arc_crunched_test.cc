// The crunched methods on streams made here by a small encoder of the hashed LZW and the
// run-length stage (no archiver in reach writes methods 5 to 7), each checked against the
// ARC archiver's own extraction and, for 5 and 6, the ARC tool's; and method 8's leading byte.
#include "decode/arc_crunched.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "decode/decode_io.h"
#include "support/le_bytes.h"
#include "support/oracle.h"
#include "support/scratch.h"

namespace vz {
namespace {

// The run-length stage's encoding: a run of three or more as the byte, 0x90 and the count;
// 0x90 itself as 0x90 0.
std::string RunLengthEncode(const std::string& data) {
  std::string out;
  for (std::size_t i = 0; i < data.size();) {
    char c = data[i];
    std::size_t run = 1;
    while (i + run < data.size() && data[i + run] == c && run < 255) ++run;
    if (c == '\x90') {
      out += std::string("\x90\0", 2);
      i += 1;
      continue;
    }
    out += c;
    if (run >= 3) {
      out += '\x90';
      out += static_cast<char>(run);
    } else if (run == 2) {
      out += c;
    }
    i += run;
  }
  return out;
}

// The hashed table as an encoder keeps it: slot of each (prefix, byte).
class EncoderTable {
 public:
  explicit EncoderTable(bool newer) : newer_(newer), used_(4096, false), link_(4096, -1) {}
  int Add(unsigned prefix, unsigned byte) {
    unsigned sum = (prefix + byte) & 0xFFFF;
    std::uint32_t a = (sum | 0x800) & 0xFFFF;
    int slot = newer_ ? static_cast<int>((sum * 15073u) & 0xFFF)
                      : static_cast<int>(((a * a) >> 6) & 0xFFF);
    while (used_[slot] && link_[slot] >= 0) slot = link_[slot];
    if (used_[slot]) {
      int end = slot;
      slot = (slot + 101) & 0xFFF;
      while (used_[slot]) slot = (slot + 1) & 0xFFF;
      link_[end] = slot;
    }
    used_[slot] = true;
    codes_[{prefix, byte}] = slot;
    ++count_;
    return slot;
  }
  int Find(unsigned prefix, unsigned byte) const {
    auto it = codes_.find({prefix, byte});
    return it == codes_.end() ? -1 : it->second;
  }
  bool full() const { return count_ == 4096; }

 private:
  bool newer_;
  std::vector<bool> used_;
  std::vector<int> link_;
  std::map<std::pair<unsigned, unsigned>, int> codes_;
  int count_ = 0;
};

std::string HashedLzwEncode(const std::string& data, bool newer) {
  EncoderTable table(newer);
  std::vector<int> roots(256);
  for (unsigned c = 0; c < 256; ++c) roots[c] = table.Add(0xFFFF, c);
  std::vector<int> codes;
  int w = -1;
  for (unsigned char c : data) {
    if (w < 0) {
      w = roots[c];
      continue;
    }
    int next = table.Find(static_cast<unsigned>(w), c);
    if (next >= 0) {
      w = next;
      continue;
    }
    codes.push_back(w);
    if (!table.full()) table.Add(static_cast<unsigned>(w), c);
    w = roots[c];
  }
  if (w >= 0) codes.push_back(w);
  std::string out;
  for (std::size_t i = 0; i < codes.size(); i += 2) {
    unsigned a = static_cast<unsigned>(codes[i]);
    out += static_cast<char>(a >> 4);
    if (i + 1 < codes.size()) {
      unsigned b = static_cast<unsigned>(codes[i + 1]);
      out += static_cast<char>((a & 0xF) << 4 | b >> 8);
      out += static_cast<char>(b & 0xFF);
    } else {
      out += static_cast<char>((a & 0xF) << 4);
    }
  }
  return out;
}

std::string Archive(const std::string& name, int method, const std::string& packed,
                    const std::string& original) {
  std::string raw = name;
  raw.resize(13, '\0');
  return std::string("\x1A") + static_cast<char>(method) + raw + test::LeBytes(packed.size(), 4) +
         test::LeBytes(0x21, 2) + test::LeBytes(0, 2) + test::LeBytes(Crc16Arc(original), 2) +
         test::LeBytes(original.size(), 4) + packed + std::string("\x1A\0", 2);
}

// Words from a vocabulary that changes, runs and 0x90 bytes: enough strings to fill the table.
std::string Sample() {
  std::mt19937 rng(7);
  std::string text;
  while (text.size() < 150000) {
    int kind = static_cast<int>(rng() % 10);
    if (kind == 0) {
      text += std::string(1 + rng() % 600, static_cast<char>(rng()));
    } else if (kind == 1) {
      text += std::string(1 + rng() % 4, '\x90');
    } else {
      std::string word(2 + rng() % 7, 'a');
      for (char& c : word) c = static_cast<char>('a' + rng() % (text.size() < 60000 ? 6 : 26));
      text += word + ' ';
    }
  }
  return text;
}

TEST(ArcCrunchedTest, HashedMethodsAgreeWithTheArchivers) {
  const std::string original = Sample();
  test::ScratchDir dir;
  for (int method : {5, 6, 7}) {
    SCOPED_TRACE(method);
    std::string stream = method == 5 ? original : RunLengthEncode(original);
    std::string packed = HashedLzwEncode(stream, method == 7);
    std::string name = "M" + std::to_string(method) + ".ARC";
    dir.Write(name, Archive("SAMPLE.TXT", method, packed, original));
    ByteInput in(packed);
    std::string out;
    EXPECT_EQ(DecodeArcCrunched(method, in, original.size(),
                                [&](std::string_view b) {
                                  out.append(b);
                                  return true;
                                }),
              DecodeStatus::kOk);
    EXPECT_TRUE(out == original);
    if (test::HaveProgram("arc")) {
      test::ToolOutput made = test::RunTool({"arc", "xo", "ARCHIVE"}, dir / name);
      ASSERT_EQ(made.files.size(), 1u);
      EXPECT_TRUE(made.files.begin()->second == original);
    }
    if (method != 7 && test::HaveProgram("nomarch")) {
      test::ToolOutput tool = test::RunTool({"nomarch", "-U", "ARCHIVE"}, dir / name);
      EXPECT_EQ(tool.status, 0);
      EXPECT_TRUE(tool.files["SAMPLE.TXT"] == original);
    }
  }
}

// Method 8 skips the byte naming its code size and puts its strings through the run-length
// stage; 9-bit codes 'a', 0x90, 3 come out as three a's.
TEST(ArcCrunchedTest, DynamicMethodReadsPastItsSizeByte) {
  const std::string packed("\x0C\x61\x20\x0D\x00", 5);
  ByteInput in(packed);
  std::string out;
  EXPECT_EQ(DecodeArcCrunched(8, in, 3,
                              [&](std::string_view b) {
                                out.append(b);
                                return true;
                              }),
            DecodeStatus::kOk);
  EXPECT_EQ(out, "aaa");
}

}  // namespace
}  // namespace vz
