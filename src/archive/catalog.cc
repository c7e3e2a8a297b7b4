// Members read once: the catalog keeps what a flat extraction would have left, and the reader
// that decodes any of it when asked.
#include "archive/catalog.h"

#include <algorithm>
#include <tuple>
#include <unordered_map>

namespace vz {

namespace {

// Names kept of members passed over, only to say why a test found nothing.
constexpr std::size_t kMaxSkippedNames = 64;

// How many folders deep a stored name lies: 0 in the archive's top folder.
std::size_t Depth(std::string_view stored) {
  std::size_t first = stored.find_first_not_of("/\\");
  if (first == std::string_view::npos) return 0;
  stored.remove_prefix(first);
  return static_cast<std::size_t>(
      std::count_if(stored.begin(), stored.end(), [](char c) { return c == '/' || c == '\\'; }));
}

}  // namespace

bool LeavesFolder(std::string_view stored) {
  if (stored.empty() || stored[0] == '/' || stored[0] == '\\') return !stored.empty();
  if (stored.size() >= 2 && stored[1] == ':') return true;
  for (std::size_t at = 0; at <= stored.size();) {
    std::size_t end = stored.find_first_of("/\\", at);
    if (end == std::string_view::npos) end = stored.size();
    if (stored.substr(at, end - at) == "..") return true;
    at = end + 1;
  }
  return false;
}

bool IsPlacedName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

MemberCatalog::MemberCatalog(const ArchiveReader& reader, KeptArchive archive,
                             std::uint64_t max_file_bytes,
                             const std::function<bool(std::string_view name)>& kept,
                             std::function<int(std::string_view name)> first_wins)
    : reader_(&reader), archive_(std::move(archive)), first_wins_(std::move(first_wins)) {
  std::unordered_map<std::string, size_t> by_name;
  std::vector<bool> replaced;
  std::vector<std::size_t> order;  // of each member kept, its place in the archive
  struct Ranked {
    int group;
    std::size_t depth, order;
    ArchiveMember member;
  };
  std::vector<Ranked> ranked;
  status_ = reader.list(archive_.bytes(), [&](const ArchiveMember& m) {
    ++listed_;
    leaves_folder_ = leaves_folder_ || LeavesFolder(m.name);
    if (!IsPlacedName(m.placed)) return true;
    bool keep = !kept || kept(m.placed);
    bool no_decoder = !m.decodable && !m.method.empty();
    if (m.encrypted || m.size >= max_file_bytes || no_decoder) {
      // Passed over by the extraction, so what an earlier member left under the name stays.
      if (m.encrypted) ++encrypted_;
      if (keep && skipped_.size() < kMaxSkippedNames) {
        skipped_.emplace_back(m.placed,
                              m.encrypted  ? "the matching member is encrypted"
                              : no_decoder ? "the member's method is not decoded (" + m.method + ")"
                                           : "larger than the size limit");
      }
      return true;
    }
    if (!m.decodable) undecodable_ = true;
    placeable_ = true;
    decodable_placeable_ = decodable_placeable_ || m.decodable;
    if (!keep) return true;
    if (int group = first_wins_ ? first_wins_(m.placed) : -1; group >= 0) {
      ranked.push_back({group, Depth(m.name), listed_, m});
      return true;
    }
    auto [found, fresh] = by_name.try_emplace(m.placed, members_.size());
    if (!fresh) {
      replaced[found->second] = true;
      found->second = members_.size();
    }
    members_.push_back(m);
    replaced.push_back(false);
    order.push_back(listed_);
    return true;
  });
  // Replaced members leave the list; the order of the rest is the archive's.
  size_t i = 0;
  std::erase_if(members_, [&](const ArchiveMember&) { return replaced[i++]; });
  i = 0;
  std::erase_if(order, [&](std::size_t) { return replaced[i++]; });
  // Of each first-wins name the best is placed, among the others in the archive's order.
  std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
    return std::tie(a.group, a.depth, a.order) < std::tie(b.group, b.depth, b.order);
  });
  for (Ranked& r : ranked) {
    if (!waiting_.empty() && waiting_.back().first == r.group) {
      waiting_.back().second.push_back(std::move(r.member));
      continue;
    }
    auto at = std::upper_bound(order.begin(), order.end(), r.order);
    members_.insert(members_.begin() + (at - order.begin()), std::move(r.member));
    order.insert(at, r.order);
    waiting_.emplace_back(r.group, std::vector<ArchiveMember>{});
  }
  for (auto& [key, members] : waiting_) std::reverse(members.begin(), members.end());
}

std::optional<std::size_t> MemberCatalog::PromoteNext(std::string_view name) {
  int group = first_wins_ ? first_wins_(name) : -1;
  for (auto& [waiting_group, members] : waiting_) {
    if (waiting_group != group || group < 0 || members.empty()) continue;
    members_.push_back(std::move(members.back()));
    members.pop_back();
    return members_.size() - 1;
  }
  return std::nullopt;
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
