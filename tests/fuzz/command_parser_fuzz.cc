// The interpreter's reading of a command line, never carrying it out: any bytes either name
// no command or name one whose words begin the line, with the rest of the line as its
// argument, so no argument can reach beyond the line or take text from another command.
#include <cstdint>
#include <optional>
#include <string_view>

#include "fuzz_check.h"
#include "platform/ascii.h"
#include "platform/interpreter.h"

namespace {
using vz::fuzz::Require;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  bool quiet = (data[0] & 1) != 0;
  std::string_view line(reinterpret_cast<const char*>(data + 1), size - 1);
  std::optional<vz::ParsedCommand> parsed = vz::ParseCommand(line, quiet);
  if (!parsed) return 0;
  Require(parsed->quiet == quiet, "the >NUL flag is carried as given");
  Require(line.size() >= parsed->words.size() &&
              vz::EqualsIgnoreAsciiCase(line.substr(0, parsed->words.size()), parsed->words),
          "the command words begin the line");
  const char* end = line.data() + line.size();
  Require(parsed->arg.data() >= line.data() + parsed->words.size() &&
              parsed->arg.data() + parsed->arg.size() == end,
          "the argument is the rest of the line");
  Require(parsed->arg.size() == 0 || line[parsed->words.size()] == ' ',
          "a space ends the command words");
  return 0;
}
