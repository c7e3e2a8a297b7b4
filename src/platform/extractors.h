// The outside extractors behind the archiver command words. Until the adapters land, no
// archive is unpacked: every extraction places nothing, so archive entries end unsuccessful.
#ifndef VZ_PLATFORM_EXTRACTORS_H_
#define VZ_PLATFORM_EXTRACTORS_H_

#include <functional>
#include <string>
#include <string_view>

namespace vz {

enum class ArchiveKind { kZip, kArj, kLzh, kArc, kPak, kHyp, kZoo };

class Extractors {
 public:
  explicit Extractors(std::function<void(std::string_view)> notice) : notice_(std::move(notice)) {}
  bool Extract(ArchiveKind, const std::string&, const std::string&,
               const std::function<bool()>&) {
    return false;
  }

 private:
  std::function<void(std::string_view)> notice_;
};

}  // namespace vz

#endif  // VZ_PLATFORM_EXTRACTORS_H_
