// A text's bytes as a CP437 board shows them: a text saved as UTF-8 is transcoded, so that
// its accented letters stay letters and its columns count characters, not bytes; a WordStar
// document loses the bit 7 that marks its word ends, and Russian, in UTF-8 or code page 866,
// is spelt in Latin letters.
#ifndef VZ_LISTING_CP437_H_
#define VZ_LISTING_CP437_H_

#include <iconv.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vz {

// How far into a text it is judged what it is.
inline constexpr size_t kUtf8JudgedBytes = 65536;
// A text with fewer bytes of 128 and more is neither WordStar nor code page 866.
inline constexpr size_t kMinHighBytes = 10;

// The text ends at a Ctrl-Z; a leading UTF-8 byte-order mark is dropped. The bytes before
// the first one of 128 or more are the same whatever the text is and are handed on at once;
// from that byte on, the text is held until it is judged, within its first kUtf8JudgedBytes
// bytes, so what is held never exceeds the bound. It is judged in this order:
// - valid UTF-8 (a character cut by the bound counts as whole): transcoded to CP437, a
//   Cyrillic letter transliterated to ASCII and any other character with no CP437 code
//   becoming '?';
// - a WordStar document (kMinHighBytes of 128 or more, 80% of them an ASCII letter with bit 7
//   set that ends a word): bit 7 of every byte cleared;
// - code page 866 (kMinHighBytes of 128 or more, 80% of them its Cyrillic letters and half
//   of them next to another): the Cyrillic letters transliterated to ASCII;
// - anything else, a CP437 text among them: handed on as it is.
// Cyrillic becomes Latin by GOST 7.79 system B ("Programma dlya"), since a CP437 board
// cannot show it.
class Cp437Text {
 public:
  Cp437Text() = default;
  ~Cp437Text();
  Cp437Text(const Cp437Text&) = delete;
  Cp437Text& operator=(const Cp437Text&) = delete;

  // Takes the next bytes of the text and appends what can be handed on to `out`; false once
  // a Ctrl-Z has ended the text (the bytes from it on are not taken).
  bool Feed(std::string_view bytes, std::string& out);

  // Appends what is still held, the text having ended.
  void Finish(std::string& out);

 private:
  // One step of reading UTF-8: the bytes of the character begun, and what the next must be.
  struct Utf8Char {
    enum class Step { kMore, kWhole, kBad };
    std::string bytes;                // 1 to 4
    int needed = 0;                   // continuation bytes still to come
    uint8_t low = 0x80, high = 0xBF;  // the range of the next continuation byte
    bool Continues(uint8_t b) const { return b >= low && b <= high; }
    Step Take(uint8_t b);
  };
  enum class Mode { kAscii, kHolding, kRaw, kUtf8, kWordStar, kCp866 };

  void Take(uint8_t b, std::string& out);
  void Hold(uint8_t b, std::string& out);
  // Settles the mode from what is held and hands the held bytes on. `cut_counts_whole`: the
  // bound, not the end of the text, cut the last character.
  void Judge(bool cut_counts_whole, std::string& out);
  void Decode(uint8_t b, std::string& out);
  void Transcode(uint8_t b, std::string& out);
  void PutCharacter(std::string_view utf8, std::string& out);
  void Put(char c, std::string& out);
  void PutLetter(int letter, bool upper, std::string& out);
  // Writes the waiting Cyrillic letter, now that what follows it is known (`next`: a letter,
  // or -1 for anything else).
  void EndLetter(int next, bool next_upper, std::string& out);

  Mode mode_ = Mode::kAscii;
  bool ended_ = false;
  size_t bom_matched_ = 0;  // bytes of a byte-order mark seen at the start, until it is settled
  bool bom_settled_ = false;
  size_t taken_ = 0;        // bytes taken, the mark not counted
  std::string held_;        // kHolding: the bytes from the first one of 128 or more
  Utf8Char judged_;         // kHolding: the character being checked
  bool utf8_valid_ = true;  // kHolding: no broken sequence so far
  Utf8Char char_;           // kUtf8: the character being transcoded
  int letter_ = -1;         // a Cyrillic letter waiting for the character after it
  bool letter_upper_ = false;
  bool after_upper_ = false;  // the last thing written was a capital Cyrillic letter
  iconv_t iconv_ = kNoIconv;  // opened at the first character that needs it
  static inline const iconv_t kNoIconv = reinterpret_cast<iconv_t>(-1);
};

}  // namespace vz

#endif  // VZ_LISTING_CP437_H_
