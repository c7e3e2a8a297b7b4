// vz-fixtures: builds one stored archive from files on disk, so that shell scripts (the
// demo, the benchmarks) can make every kind without a creator for it.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "support/fixtures.h"

namespace {

constexpr char kUsage[] =
    "usage: vz-fixtures FORMAT OUT NAME=FILE [NAME=FILE...]\n"
    "  FORMAT: zip arj lzh arc pak hyp zoo; NAME is the member's name as stored\n";

std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

// NAME=FILE splits at the first '=': a stored name holds no '=', a path on disk may.
bool ParseMember(const std::string& arg, vz::fixtures::Member* member, std::string* err) {
  size_t eq = arg.find('=');
  if (eq == std::string::npos || eq == 0) {
    *err = "not NAME=FILE: " + arg;
    return false;
  }
  std::string path = arg.substr(eq + 1);
  std::optional<std::string> data = ReadFile(path);
  if (!data) {
    *err = "cannot read " + path;
    return false;
  }
  member->name = arg.substr(0, eq);
  member->data = std::move(*data);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::optional<vz::fixtures::Format> format = vz::fixtures::ParseFormat(argv[1]);
  if (!format) {
    std::fprintf(stderr, "vz-fixtures: unknown format %s\n%s", argv[1], kUsage);
    return 2;
  }
  std::vector<vz::fixtures::Member> members(argc - 3);
  std::string err;
  for (int i = 3; i < argc; ++i) {
    if (!ParseMember(argv[i], &members[i - 3], &err)) {
      std::fprintf(stderr, "vz-fixtures: %s\n", err.c_str());
      return 1;
    }
  }
  if (!vz::fixtures::WriteFile(argv[2], vz::fixtures::Build(*format, members), &err)) {
    std::fprintf(stderr, "vz-fixtures: %s\n", err.c_str());
    return 1;
  }
  return 0;
}
