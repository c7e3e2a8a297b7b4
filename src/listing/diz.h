// The lines of a FILE_ID.DIZ (or DESC.SDI) as its author wrote them: an upload text of up to
// ten lines of 45 characters, taken line for line with only colour codes, control codes and
// overlong lines mended. The text is fed in windows as it is read, and the memory it needs
// does not grow with the text.
#ifndef VZ_LISTING_DIZ_H_
#define VZ_LISTING_DIZ_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vz {

inline constexpr size_t kDizLineWidth = 45;

class DizLines {
 public:
  // Keeps at most the whole part of `desc_lines` lines.
  explicit DizLines(double desc_lines);

  // Takes the next bytes of the text; false once no more are wanted (a Ctrl-Z ended the
  // text, or every line that can be kept is kept).
  bool Feed(std::string_view bytes);

  // The kept lines once the text has ended: none when it held no visible character.
  std::vector<std::string> Finish();

 private:
  // The lines made so far and the one being made; copied while an escape sequence is open,
  // so the bytes of a sequence that turns out not to be whole can be shown after all.
  struct State {
    std::vector<std::string> lines;
    std::string line;         // the line being made, at most 47 characters
    bool continued = false;   // `line` is the rest of a wrapped line
    size_t empties_held = 0;  // empty lines kept only if a line with text follows
  };
  enum class Escape { kNone, kStarted, kParameters, kIntermediates };

  bool Full(const State& s) const { return s.lines.size() >= max_lines_; }
  void Take(unsigned char c);
  void EndEscape(bool whole);
  void Put(State& s, unsigned char c) const;
  void Wrap(State& s) const;
  void EndLine(State& s) const;
  void Keep(State& s, std::string text) const;

  size_t max_lines_;
  bool ended_ = false;
  State state_;
  Escape escape_ = Escape::kNone;
  std::optional<State> shown_;  // `state_` with the open sequence's bytes shown
};

}  // namespace vz

#endif  // VZ_LISTING_DIZ_H_
