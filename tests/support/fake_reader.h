// A reader of a made-up archive held in memory, recording every decode, so that a test of
// what lists or decodes members sees a member decoded twice or unasked.
#ifndef VZ_TESTS_SUPPORT_FAKE_READER_H_
#define VZ_TESTS_SUPPORT_FAKE_READER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "archive/catalog.h"

namespace vz::test {

struct FakeMember {
  ArchiveMember member;
  std::string data;
  DecodeStatus status = DecodeStatus::kOk;
};

// The archive the reader lists: one at a time, set by the test before listing.
struct FakeArchive {
  std::vector<FakeMember> members;
  std::vector<std::uint64_t> decoded;  // the locators, in the order decoded
  // A member placed under `placed` holding `data`, as a flat extraction would place it.
  FakeMember& Add(std::string placed, std::string data);
  // Lists this archive; members of `max_file_bytes` or more are passed over.
  MemberCatalog List(std::uint64_t max_file_bytes = 1000,
                     const std::function<bool(std::string_view)>& kept = nullptr,
                     std::function<int(std::string_view)> first_wins = nullptr);
};

}  // namespace vz::test

#endif  // VZ_TESTS_SUPPORT_FAKE_READER_H_
