// Archive fixtures made here, byte by byte, so that tests, the demo and the benchmarks
// do not depend on a creator for every kind (Debian has none for ZOO, LZH or HYP) and
// can express hostile members that no well-behaved archiver would write.
#ifndef VZ_TESTS_SUPPORT_FIXTURES_H_
#define VZ_TESTS_SUPPORT_FIXTURES_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vz::fixtures {

enum class MemberType { kFile, kDirectory, kSymlink, kHardlink, kFifo, kCharDevice };

struct Member {
  std::string name{};  // as stored: may hold '/', '\\', "../", "/abs", "C:\\x"
  std::string data{};  // stored uncompressed
  MemberType type = MemberType::kFile;
  std::string target{};    // link target of a symlink or hard link
  bool encrypted = false;  // ZIP and ARJ: the encryption flag only; `data` stays as given
  // ARJ: where the bare file name starts within `name`. Unset, it starts after the
  // last separator, as arj writes it; 0 makes "arj e" keep the whole stored path.
  std::optional<size_t> name_offset{};
};

enum class Format { kZip, kArj, kLzh, kArc, kPak, kHyp, kZoo };

// "zip", "ARJ", ...: the archive kinds by their usual extension, case ignored.
std::optional<Format> ParseFormat(std::string_view text);

// The archive bytes, every member stored. A member that the format cannot express (a
// symlink in ARC, a name too long for its field) is a fault in the calling test: it
// aborts with a message rather than quietly writing something else.
std::string Build(Format format, const std::vector<Member>& members);

bool WriteFile(const std::string& path, std::string_view bytes, std::string* err);

// Damaged archives.
std::string Truncate(std::string archive, size_t keep);
std::string CorruptAt(std::string archive, size_t offset);  // flips every bit of one byte

// The checksums the formats carry, for tests that check real archives' fields.
uint32_t Crc32(std::string_view bytes);
uint16_t Crc16(std::string_view bytes);  // the ARC/LZH/ZOO one
uint32_t HypChecksum(std::string_view bytes);

}  // namespace vz::fixtures

#endif  // VZ_TESTS_SUPPORT_FIXTURES_H_
