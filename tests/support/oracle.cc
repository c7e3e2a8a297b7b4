// Test support: the two sides of a reader's differential test.
#include "support/oracle.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "os/descriptors.h"
#include "support/scratch.h"

namespace vz::test {

namespace {

void Collect(const std::string& dir, std::map<std::string, std::string>* files) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return;
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) {
    std::string path = dir + "/" + n;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      chmod(path.c_str(), 0700);
      Collect(path, files);
    } else if (S_ISREG(st.st_mode)) {
      (*files)[n] = ReadFile(path);
    }
  }
}

}  // namespace

bool HaveProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
  }
  return false;
}

ToolOutput RunTool(const std::vector<std::string>& argv, const std::string& archive,
                   int timeout_s) {
  ScratchDir dir;
  std::string absolute = archive;
  if (absolute.empty() || absolute[0] != '/') {
    char cwd[4096];
    absolute = std::string(getcwd(cwd, sizeof cwd) ? cwd : ".") + "/" + archive;
  }
  std::vector<std::string> args = argv;
  for (std::string& a : args) {
    if (a == "ARCHIVE") a = absolute;
  }
  std::vector<char*> raw;
  for (std::string& a : args) raw.push_back(a.data());
  raw.push_back(nullptr);
  ToolOutput out;
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    if (chdir(dir.path().c_str()) != 0) _exit(127);
    alarm(static_cast<unsigned>(timeout_s));
    execvp(raw[0], raw.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  out.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  Collect(dir.path(), &out.files);
  return out;
}

ReaderOutput ReadWithReader(const ArchiveReader& reader, const std::string& archive) {
  ReaderOutput out;
  FileStatus st;
  Fd fd = OpenRegular(archive, &st);
  if (!fd.valid()) {
    out.status = ListStatus::kNotThisKind;
    return out;
  }
  out.status = reader.list(ArchiveBytes(fd), [&](const ArchiveMember& m) {
    out.members.push_back(m);
    return true;
  });
  for (const ArchiveMember& m : out.members) {
    if (m.placed.empty() || m.encrypted || !m.decodable) continue;
    std::string bytes;
    DecodeStatus s = reader.decode(ArchiveBytes(fd), m, [&](std::string_view b) {
      bytes.append(b);
      return true;
    });
    if (s == DecodeStatus::kOk) {
      out.files[m.placed] = bytes;
      out.failed.erase(m.placed);
    } else {
      out.files.erase(m.placed);
      out.failed[m.placed] = s;
    }
  }
  return out;
}

std::vector<std::string> CorpusArchives(const std::string& folder) {
  std::string root = CorpusDir();
  if (root.empty()) return {};
  std::vector<std::string> paths;
  DIR* d = opendir((root + "/" + folder).c_str());
  if (d == nullptr) return {};
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") paths.push_back(root + "/" + folder + "/" + n);
  }
  closedir(d);
  std::sort(paths.begin(), paths.end());
  return paths;
}

}  // namespace vz::test
