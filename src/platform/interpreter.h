// Our own command interpreter in place of the DOS one: the run hands it the same command
// lines the DOS design handed COMMAND.COM, and it carries them out in-process. No line
// ever reaches a shell, so nothing from a listing or an archive can become a command.
#ifndef VZ_PLATFORM_INTERPRETER_H_
#define VZ_PLATFORM_INTERPRETER_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/files.h"

namespace vz {

class Extractors;
enum class ArchiveKind;

// Where every command line of a run goes; tests wrap the real interpreter to record lines.
class CommandGateway {
 public:
  virtual ~CommandGateway() = default;
  // Carries out one line; true when the command did what it was asked. The DOS interpreter
  // gave no answer, so only completion acts on it; the pattern search relies on a false
  // IF EXIST or COPY having written nothing, to skip a test that could only fail again.
  virtual bool RunCommand(std::string_view line) = 0;
  // The run's work directory, once start-up has made sure of it: the one directory where a
  // wildcard delete may remove files.
  virtual void SetWorkDirectory(const FileId& id) = 0;
};

inline constexpr size_t kMaxCommandLine = 124;

// How the interpreter reads a line: the command it names, the text after the command
// words, and whether it ended in " >NUL".
struct ParsedCommand {
  std::string_view words;  // e.g. "COPY", "IF EXIST", "ARJ E"
  std::string_view arg;
  bool quiet = false;
  size_t index = 0;  // the command's row in the interpreter's table
};
// nullopt when the line names no known command.
std::optional<ParsedCommand> ParseCommand(std::string_view line, bool quiet);

class Interpreter : public CommandGateway {
 public:
  Interpreter(Console& console, Extractors* extractors, std::function<bool()> stop_requested);

  bool RunCommand(std::string_view line) override;

  // Copies into the work directory are scratch and need no flush to disk.
  void SetWorkDirectory(const FileId& id) override { work_dir_ = id; }

  struct Call {
    std::string_view arg;  // the text after the command words
    bool quiet = false;    // the line ended in " >NUL"
  };
  bool Md(const Call& call);
  bool Cd(const Call& call);
  bool Rd(const Call& call);
  bool Copy(const Call& call);
  bool IfExist(const Call& call);
  bool Delf(const Call& call);
  bool Extract(ArchiveKind kind, const Call& call);

 private:
  bool Dispatch(std::string_view line, bool quiet);
  bool Say(const Call& call, std::string_view message);
  bool InWorkDirectory(const std::string& host_dir) const;

  Console& console_;
  Extractors* extractors_;
  std::function<bool()> stop_requested_;
  FileId work_dir_;
};

// Copies the regular files `sources` (joined in order) to `dest` through a temporary sibling
// renamed into place, so `dest` is either whole and old or whole and new. An existing
// `dest` keeps its owner and permission bits; a new one takes those of the first source.
// A durable copy is on disk before it replaces `dest`; one that is not (scratch, in the work
// directory) may share the data of a single source instead.
bool CopyFiles(const std::vector<std::string>& sources, const std::string& dest, bool durable,
               std::string* err);

}  // namespace vz

#endif  // VZ_PLATFORM_INTERPRETER_H_
