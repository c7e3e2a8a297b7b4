// The description lines of --tidy: a text flowed into whole words on lines of at most 45
// characters, with rules, box drawing, colour codes and padding gone, so that a caller can
// read them as they are. Only the first kTidyReadBytes of a text are read and held.
#ifndef VZ_LISTING_TIDY_H_
#define VZ_LISTING_TIDY_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "listing/cp437.h"
#include "listing/entry.h"

namespace vz {

inline constexpr size_t kTidyReadBytes = 65536;
// A text with a byte 0 this near its start is no text, unless every byte from it to the end
// of what is read is 0 (padding).
inline constexpr size_t kTidyBinaryBytes = 4096;

// Whether a file beginning with `first_bytes` (its first kTidyReadBytes or all of it) is a
// text: not empty, no byte 0 within kTidyBinaryBytes of its start but the padding at its end,
// and at most one byte in twenty a control code other than CR, LF, TAB, FF, ESC and Ctrl-Z.
bool IsText(std::string_view first_bytes);

class TidyLines {
 public:
  // Makes at most the whole part of `desc_lines` lines (at least one).
  explicit TidyLines(double desc_lines);

  // Takes the next bytes of the text; false once no more are read (kTidyReadBytes are
  // taken, or a Ctrl-Z ended the text).
  bool Feed(std::string_view bytes);

  // The lines once the text has ended: none when it is no text or gives no character.
  std::vector<std::string> Finish();

 private:
  size_t max_lines_;
  size_t read_ = 0;
  bool more_ = true;
  Cp437Text text_;
  std::string characters_;  // the text as CP437, at most kTidyReadBytes
};

}  // namespace vz

#endif  // VZ_LISTING_TIDY_H_
