// Test support: the Java LHA library run on files of a scratch folder.
#include "support/jlha.h"

#include <unistd.h>

#include <cstdlib>

#include "decode/fields.h"
#include "support/oracle.h"
#include "support/scratch.h"

namespace vz::test {

namespace {

constexpr const char* kJar = "/usr/share/java/jlha.jar";

}  // namespace

std::string WhyNoJlha() {
  if (!HaveProgram("java")) return "java (Debian package default-jdk-headless) is not installed";
  if (access(kJar, R_OK) != 0) {
    return std::string(kJar) + " (Debian package libjlha-java) is not installed";
  }
  return "";
}

bool MakeJlhaArchive(const std::string& archive, std::string_view method,
                     const std::map<std::string, std::string>& files) {
  ScratchDir dir;
  std::string names;
  for (const auto& [name, bytes] : files) {
    dir.Write(name, bytes);
    names += " '" + name + "'";
  }
  std::string cmd = "cd '" + dir.path() + "' && java -cp " + kJar + " '" + VZ_SOURCE_DIR +
                    "/tests/support/MakeLzh.java' '" + archive + "' " + std::string(method) + names;
  return std::system(cmd.c_str()) == 0;
}

std::optional<std::string> JlhaPacked(std::string_view method, std::string_view data) {
  ScratchDir dir;
  if (!MakeJlhaArchive(dir / "a.lzh", method, {{"DATA", std::string(data)}})) return std::nullopt;
  // The library writes level-2 headers: the header's length, then the packed size at 7.
  std::string archive = dir.Read("a.lzh");
  std::size_t header = Le16(archive);
  std::size_t packed = Le32(archive, 7);
  if (archive.size() < 21 || archive.substr(2, 5) != method || archive[20] != 2 ||
      header + packed > archive.size()) {
    return std::nullopt;
  }
  return archive.substr(header, packed);
}

}  // namespace vz::test
