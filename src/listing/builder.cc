// The description file is opened afresh and read a byte at a time through a buffer; the
// build stops reading as soon as its last line is done, so a huge text costs nothing more.
#include "listing/builder.h"

#include "listing/reader.h"
#include "os/fatal.h"
#include "os/keyboard.h"

namespace vz {

namespace {

constexpr size_t kEntryColumns = 33;
const std::string kContinuation = std::string(31, ' ') + "| ";

// The text the search left open is read as it is. A missing description file reads as an
// empty text: it is made empty first.
void OpenDescriptionFile(const BuildContext& run) {
  if (run.desc.fresh()) return;
  run.desc.Close();
  if (!run.open_desc()) throw FatalError{"Path not found", "opening " + run.desc_file_name};
}

// Between two looks at the stop flag while a text is read.
constexpr std::uint64_t kStopCheckBytes = 4ULL << 20;

// Hands the filter the description file's buffer a window at a time, up to the bound; a
// stop signal ends the text where it is, and the next keyboard check sees the stop.
class DescriptionSource : public ByteSource {
 public:
  DescriptionSource(InputFile& file, const std::function<bool()>& stop_requested)
      : file_(file), stop_requested_(stop_requested) {}

 protected:
  bool Refill() override {
    file_.Advance(window_);
    taken_ += window_;
    window_ = 0;
    if (taken_ >= next_stop_check_) {
      next_stop_check_ = taken_ + kStopCheckBytes;
      if (stop_requested_ && stop_requested_()) return false;
    }
    std::string_view bytes = file_.Available();
    bytes = bytes.substr(0, static_cast<size_t>(kMaxMemberBytes - taken_));
    window_ = bytes.size();
    auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
    SetWindow(begin, begin + bytes.size());
    return !bytes.empty();
  }

 private:
  InputFile& file_;
  const std::function<bool()>& stop_requested_;
  size_t window_ = 0;
  std::uint64_t taken_ = 0;
  std::uint64_t next_stop_check_ = kStopCheckBytes;
};

// Writes line `n` (from 1) of the entry's description; true when Escape is seen after it.
bool WriteLine(const ListingEntry& entry, int n, const std::string& text, const BuildContext& run) {
  std::string_view head = n == 1 ? std::string_view(entry.line).substr(0, kEntryColumns)
                                 : std::string_view(kContinuation);
  WriteListingLine(run.temp, std::string(head) + text);
  return run.check_key() == kEscape;
}

}  // namespace

BuildOutcome BuildDescription(const ListingEntry& entry, const BuildContext& run) {
  OpenDescriptionFile(run);
  bool end_seen = false;
  DescriptionSource source(run.desc, run.stop_requested);
  for (int n = 1; n <= run.desc_lines; ++n) {
    if (WriteLine(entry, n, FilterLine(run.history, end_seen, source), run)) {
      return BuildOutcome::kAborted;
    }
  }
  run.desc.Close();
  run.console.Line("Successful!");
  return BuildOutcome::kCompleted;
}

BuildOutcome WriteReadyLines(const ListingEntry& entry, const std::vector<std::string>& lines,
                             const BuildContext& run) {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (WriteLine(entry, static_cast<int>(i) + 1, lines[i], run)) return BuildOutcome::kAborted;
  }
  run.console.Line("Successful!");
  return BuildOutcome::kCompleted;
}

}  // namespace vz
