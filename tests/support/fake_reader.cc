// The fake reader reaches its archive through the file descriptor's number, which no real
// file has here: the archive's address stands in for it.
#include "support/fake_reader.h"

namespace vz::test {

namespace {

FakeArchive* g_archive = nullptr;  // the archive being listed or decoded

ListStatus FakeList(const ArchiveBytes&, const std::function<bool(const ArchiveMember&)>& visit) {
  for (FakeMember& m : g_archive->members) {
    if (!visit(m.member)) return ListStatus::kStopped;
  }
  return ListStatus::kRead;
}

DecodeStatus FakeDecode(const ArchiveBytes&, const ArchiveMember& m, const ByteOutput& out) {
  g_archive->decoded.push_back(m.locator);
  const FakeMember& f = g_archive->members.at(m.locator);
  if (!out(f.data)) return DecodeStatus::kStopped;
  return f.status;
}

constexpr ArchiveReader kFake{FakeList, FakeDecode};

}  // namespace

FakeMember& FakeArchive::Add(std::string placed, std::string data) {
  FakeMember m;
  m.member.placed = std::move(placed);
  m.member.size = data.size();
  m.member.locator = members.size();
  m.data = std::move(data);
  members.push_back(std::move(m));
  return members.back();
}

MemberCatalog FakeArchive::List(std::uint64_t max_file_bytes,
                                const std::function<bool(std::string_view)>& kept,
                                std::function<int(std::string_view)> first_wins) {
  g_archive = this;
  return MemberCatalog(kFake, KeptArchive{}, max_file_bytes, kept, std::move(first_wins));
}

}  // namespace vz::test
