// The lines of a FILE_ID.DIZ (or DESC.SDI) as its author wrote them: an upload text of up to
// ten lines of 45 characters, taken line for line with only colour codes, control codes and
// overlong lines mended, and a UTF-8 text read as CP437 characters. The text is fed in
// windows as it is read, and the memory it needs does not grow with the text past the
// bound within which it is judged to be UTF-8.
#ifndef VZ_LISTING_DIZ_H_
#define VZ_LISTING_DIZ_H_

#include <string>
#include <string_view>
#include <vector>

#include "listing/cp437.h"
#include "listing/entry.h"

namespace vz {

// How much of an author file decides whether it is a text.
inline constexpr size_t kDizJudgedBytes = 4096;
// How much of an author file is read at most: its lines come from these bytes.
inline constexpr size_t kDizReadBytes = 65536;

class DizLines {
 public:
  // Keeps at most the whole part of `desc_lines` lines.
  explicit DizLines(double desc_lines);

  // Takes the next bytes of the text; false once no more are wanted (a Ctrl-Z ended the
  // text, every line that can be kept is kept and the text is judged, or kDizReadBytes
  // came).
  bool Feed(std::string_view bytes);

  // The kept lines once the text has ended: none when it held no visible character, or when
  // it is no author file: its first kDizJudgedBytes before a Ctrl-Z (a SAUCE record may
  // follow it) hold a byte 0, or more than one byte in twenty that is a control code other
  // than CR, LF, TAB, FF and ESC (a binary file under the name, such as a signature).
  std::vector<std::string> Finish();

 private:
  // The lines made so far and the one being made. While an escape sequence is open, a second
  // state shows its bytes after the first, so they can be shown after all when the sequence
  // turns out not to be whole; it holds only the lines it adds, so opening one costs little.
  struct State {
    std::vector<std::string> lines;
    size_t kept_before = 0;   // lines kept ahead of `lines`
    std::string line;         // the line being made, at most 47 characters
    bool continued = false;   // `line` is the rest of a wrapped line
    size_t empties_held = 0;  // empty lines kept only if a line with text follows
  };
  enum class Escape { kNone, kStarted, kParameters, kIntermediates };

  static size_t Kept(const State& s) { return s.kept_before + s.lines.size(); }
  void Lay(std::string_view characters);
  bool Full(const State& s) const { return Kept(s) >= max_lines_; }
  void Take(unsigned char c);
  void EndEscape(bool whole);
  void Put(State& s, unsigned char c) const;
  void Wrap(State& s) const;
  void EndLine(State& s) const;
  void Keep(State& s, std::string text) const;

  // Counts the bytes that decide whether the text is an author file at all.
  void Judge(std::string_view bytes);

  size_t max_lines_;
  size_t read_ = 0;      // bytes taken so far
  size_t judged_ = 0;    // bytes judged so far
  size_t controls_ = 0;  // of those, control codes a text does not hold
  bool judging_ = true;  // neither the bound nor a Ctrl-Z came yet
  bool binary_ = false;  // a byte 0 came
  Cp437Text text_;
  std::string characters_;  // what the text gave of the bytes fed last
  State state_;
  Escape escape_ = Escape::kNone;
  State shown_;  // from kParameters on: `state_` with the open sequence's bytes shown
};

}  // namespace vz

#endif  // VZ_LISTING_DIZ_H_
