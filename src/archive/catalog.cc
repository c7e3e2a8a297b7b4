// Listing once: the catalog keeps what a flat extraction would have left, and the reader
// that decodes any of it when asked.
#include "archive/catalog.h"

#include <algorithm>
#include <unordered_map>

namespace vz {

namespace {

// Names kept of members passed over, only to say why a test found nothing.
constexpr std::size_t kMaxSkippedNames = 64;

}  // namespace

bool IsPlacedName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

MemberCatalog::MemberCatalog(const ArchiveReader& reader, Fd archive, std::uint64_t max_file_bytes,
                             const std::function<bool(std::string_view name)>& kept)
    : reader_(&reader), archive_(std::move(archive)) {
  std::unordered_map<std::string, size_t> by_name;
  std::vector<bool> replaced;
  status_ = reader.list(archive_, [&](const ArchiveMember& m) {
    ++listed_;
    if (!IsPlacedName(m.placed)) return true;
    bool keep = !kept || kept(m.placed);
    if (m.encrypted || m.size >= max_file_bytes) {
      // Passed over by the extraction, so what an earlier member left under the name stays.
      if (m.encrypted) ++encrypted_;
      if (keep && skipped_.size() < kMaxSkippedNames) {
        skipped_.emplace_back(m.placed, m.encrypted ? "the matching member is encrypted"
                                                    : "larger than the size limit");
      }
      return true;
    }
    if (!m.decodable) undecodable_ = true;
    placeable_ = true;
    decodable_placeable_ = decodable_placeable_ || m.decodable;
    if (!keep) return true;
    auto [found, fresh] = by_name.try_emplace(m.placed, members_.size());
    if (!fresh) {
      replaced[found->second] = true;
      found->second = members_.size();
    }
    members_.push_back(m);
    replaced.push_back(false);
    return true;
  });
  // Replaced members leave the list; the order of the rest is the archive's.
  size_t i = 0;
  std::erase_if(members_, [&](const ArchiveMember&) { return replaced[i++]; });
}

std::string MemberCatalog::PassedOver(const std::function<bool(std::string_view)>& wanted) const {
  for (const auto& [name, why] : skipped_) {
    if (wanted(name)) return why;
  }
  return {};
}

void MemberCatalog::DropUndecodable() {
  std::erase_if(members_, [](const ArchiveMember& m) { return !m.decodable; });
  undecodable_ = false;
  placeable_ = decodable_placeable_;
}

}  // namespace vz
