// The builder's output read back from the temporary listing it wrote.
#include "support/build.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "listing/builder.h"
#include "listing/reader.h"
#include "support/listing.h"
#include "support/scratch.h"

namespace vz::test {

std::vector<std::string> BuiltLines(std::string_view text, CharHistory& history,
                                    double desc_lines) {
  ScratchDir dir;
  dir.Write("DESC.TXT", text);
  OutputFile temp;
  EXPECT_TRUE(temp.Create(dir / "TEMP", 0600, "TEMP"));
  InputFile desc;
  int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  Console console(null_fd);  // "Successful!" is not what is checked here
  const std::function<int()> no_key = [] { return 0; };
  const std::function<bool()> no_stop = [] { return false; };
  const std::string desc_name = dir / "DESC.TXT";
  ListingEntry entry;
  entry.line = EntryLine("X.ZIP");
  entry.line.resize(34, ' ');
  BuildContext run{.console = console,
                   .check_key = no_key,
                   .desc = desc,
                   .temp = temp,
                   .history = history,
                   .desc_file_name = desc_name,
                   .open_desc = [&] { return desc.Open(desc_name, desc_name); },
                   .desc_lines = desc_lines,
                   .stop_requested = no_stop};
  EXPECT_EQ(BuildDescription(entry, run), BuildOutcome::kCompleted);
  temp.Close();
  close(null_fd);

  const std::string written = dir.Read("TEMP");
  std::vector<std::string> lines;
  for (size_t at = 0; at < written.size();) {
    size_t end = written.find("\r\n", at);
    if (end == std::string::npos) {
      ADD_FAILURE() << "a line without its CR LF: " << written.substr(at);
      break;
    }
    const std::string head = lines.empty() ? EntryHead("X.ZIP") : kContinuationHead;
    std::string_view line(written.data() + at, end - at);
    EXPECT_EQ(line.substr(0, head.size()), head);
    lines.emplace_back(line.substr(std::min(head.size(), line.size())));
    at = end + 2;
  }
  return lines;
}

}  // namespace vz::test
