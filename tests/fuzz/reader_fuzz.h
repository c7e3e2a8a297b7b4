// What the fuzz targets of the member-walking readers share: list the bytes as an archive and
// decode every member, holding the reader to the promises of reader.h whatever the bytes.
#ifndef VZ_TESTS_FUZZ_READER_FUZZ_H_
#define VZ_TESTS_FUZZ_READER_FUZZ_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "archive/reader.h"
#include "fuzz/fuzz_check.h"
#include "os/files.h"

namespace vz::fuzz {

// Past this the output refuses more, so a small input that expands hugely stays quick.
inline constexpr std::uint64_t kEnough = 4 << 20;

// Every member is listed, then decoded (one of a method we do not decode too): none hands out
// more than its size, none is whole at another length, and no placed name is more than one
// plain file name. Where a kind's headers may record two sizes (ZIP's local header and
// directory), a member may be whole at the other, within the size limit.
inline void ReadEveryMember(const ArchiveReader& reader, const std::uint8_t* data, std::size_t size,
                            bool two_sizes = false) {
  ArchiveBytes fd(std::string_view(reinterpret_cast<const char*>(data), size));
  std::vector<ArchiveMember> members;
  reader.list(fd, [&](const ArchiveMember& m) {
    Require(m.placed.find_first_of(std::string("/\0", 2)) == std::string::npos && m.placed != "." &&
                m.placed != "..",
            "a placed name is one file name");
    members.push_back(m);
    return true;
  });
  for (const ArchiveMember& m : members) {
    const std::uint64_t most = two_sizes ? kMaxMemberBytes : m.size;
    std::uint64_t out = 0;
    DecodeStatus s = reader.decode(fd, m, [&](std::string_view b) {
      out += b.size();
      Require(out <= most, "no more than the member's size is handed out");
      return out < kEnough;
    });
    Require(s != DecodeStatus::kOk || out == m.size || (two_sizes && out < kEnough),
            "a member decoded whole has its size");
  }
}

}  // namespace vz::fuzz

#endif  // VZ_TESTS_FUZZ_READER_FUZZ_H_
