// A field cut off by the end of what was read, and a header reader asked for bytes past the
// file or across its buffer, are where a hostile header would reach outside what is there.
#include "decode/fields.h"

#include <gtest/gtest.h>

#include <string>

#include "support/scratch.h"

namespace vz {
namespace {

TEST(Fields, LittleEndianAndBoundedByTheBytesRead) {
  std::string_view b("\x01\x02\x03\x04\x05\x06\x07\x08\x09", 9);
  EXPECT_EQ(Le16(b), 0x0201u);
  EXPECT_EQ(Le16(b, 7), 0x0908u);
  EXPECT_EQ(Le32(b, 1), 0x05040302u);
  EXPECT_EQ(Le64(b, 1), 0x0908070605040302u);
  EXPECT_EQ(LeField(b, 6, 3), 0x090807u);
  EXPECT_EQ(Le32(b, 7), 0x0908u);  // the two bytes past the end are zeros
  EXPECT_EQ(Le16(b, 9), 0u);
  EXPECT_EQ(Le32(std::string_view("\xFF\xFF\xFF\xFF", 4)), 0xFFFFFFFFu);
}

TEST(Fields, HeaderReaderGivesWhatTheArchiveHoldsUpToItsSize) {
  test::ScratchDir dir;
  std::string data;
  for (int i = 0; i < 300; ++i) data += static_cast<char>(i);
  dir.Write("A", data);
  FileStatus st;
  Fd fd = OpenRegular(dir / "A", &st);
  ASSERT_TRUE(fd.valid());
  for (const ArchiveBytes& archive : {ArchiveBytes(fd), ArchiveBytes(data)}) {
    EXPECT_EQ(archive.Size(), 300u);
    for (std::size_t read_ahead : {0, 7, 64, 1000}) {
      HeaderReader file(archive, 250, read_ahead);  // as though the archive had 250 bytes
      EXPECT_EQ(file.At(10, 5), data.substr(10, 5)) << read_ahead;
      EXPECT_EQ(file.At(12, 20), data.substr(12, 20)) << read_ahead;  // across the buffer's end
      EXPECT_EQ(file.At(3, 4), data.substr(3, 4)) << read_ahead;      // before it
      EXPECT_EQ(file.At(240, 20), data.substr(240, 10)) << read_ahead;
      EXPECT_EQ(file.At(250, 1), "") << read_ahead;
      char out[10];
      EXPECT_TRUE(file.Read(240, out, 10)) << read_ahead;
      EXPECT_EQ(std::string(out, 10), data.substr(240, 10));
      EXPECT_FALSE(file.Read(241, out, 10)) << read_ahead;
    }
    HeaderReader unbounded(archive, HeaderReader::kUnknownSize, 16);
    EXPECT_EQ(unbounded.At(290, 20), data.substr(290));
    EXPECT_EQ(unbounded.At(300, 1), "");
    EXPECT_EQ(unbounded.At(1000, 1), "");
  }
  EXPECT_EQ(ArchiveBytes(Fd()).Size(), std::nullopt);  // a file that cannot say
  char byte;
  EXPECT_EQ(ArchiveBytes(Fd()).ReadAt(0, &byte, 1), -1);
}

}  // namespace
}  // namespace vz
