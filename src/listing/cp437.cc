// Judging is a pass of its own over the held bytes, then the same bytes are decoded one at
// a time: a text past the bound may still break its UTF-8, and each broken sequence then
// shows as one '?' instead of stopping the text. A Cyrillic letter is written once the
// character after it is known, since its Latin form and case depend on it.
#include "listing/cp437.h"

#include <cerrno>

#include "os/fatal.h"

namespace vz {

namespace {

constexpr uint8_t kCtrlZ = 26;
constexpr char kUnknown = '?';
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The Russian alphabet in order, by GOST 7.79 system B.
constexpr std::string_view kLatin[] = {
    "a", "b", "v", "g", "d", "e", "yo", "zh", "z",  "i",   "j",  "k",  "l", "m",  "n",  "o", "p",
    "r", "s", "t", "u", "f", "x", "cz", "ch", "sh", "shh", "``", "y`", "`", "e`", "yu", "ya"};
constexpr int kYo = 6, kYe = 5, kI = 9, kJ = 10, kTse = 23, kYery = 28;

// The alphabet's index of a letter counted without Yo (as code page 866 and Unicode order
// them), or -1.
int WithYo(int k) { return k < kYo ? k : k + 1; }

bool IsAsciiLetter(uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool IsAsciiPunctuation(uint8_t c) {
  return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) ||
         (c >= 123 && c <= 126);
}

// The letter a code page 866 byte is, or -1.
int Cp866Letter(uint8_t b, bool* upper) {
  *upper = b < 0xA0 || b == 0xF0;
  if (b >= 0x80 && b <= 0x9F) return WithYo(b - 0x80);
  if (b >= 0xA0 && b <= 0xAF) return WithYo(b - 0xA0);
  if (b >= 0xE0 && b <= 0xEF) return WithYo(b - 0xE0 + 16);
  if (b == 0xF0 || b == 0xF1) return kYo;
  return -1;
}

// The letter a Unicode character is, or -1.
int UnicodeLetter(unsigned code, bool* upper) {
  *upper = code < 0x430;
  if (code >= 0x410 && code <= 0x44F) return WithYo(static_cast<int>(code - 0x410) % 32);
  if (code == 0x401 || code == 0x451) return kYo;
  return -1;
}

}  // namespace

// The ranges are those of well-formed UTF-8: no overlong form, no surrogate, nothing past
// U+10FFFF.
Cp437Text::Utf8Char::Step Cp437Text::Utf8Char::Take(uint8_t b) {
  if (needed > 0) {
    if (!Continues(b)) return Step::kBad;
    bytes.push_back(static_cast<char>(b));
    low = 0x80;
    high = 0xBF;
    return --needed == 0 ? Step::kWhole : Step::kMore;
  }
  bytes.assign(1, static_cast<char>(b));
  if (b < 0x80) return Step::kWhole;
  if (b >= 0xC2 && b <= 0xDF) {
    needed = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    needed = 2;
    if (b == 0xE0) low = 0xA0;
    if (b == 0xED) high = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    needed = 3;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;
  } else {
    return Step::kBad;
  }
  return Step::kMore;
}

Cp437Text::~Cp437Text() {
  if (iconv_ != kNoIconv) iconv_close(iconv_);
}

bool Cp437Text::Feed(std::string_view bytes, std::string& out) {
  for (char c : bytes) {
    if (ended_) return false;
    auto b = static_cast<uint8_t>(c);
    if (b == kCtrlZ) {
      ended_ = true;
      return false;
    }
    if (!bom_settled_) {
      if (b == static_cast<uint8_t>(kByteOrderMark[bom_matched_])) {
        bom_settled_ = ++bom_matched_ == kByteOrderMark.size();
        continue;
      }
      // Not a mark after all: the bytes that looked like its start are text.
      bom_settled_ = true;
      for (size_t i = 0; i < bom_matched_; ++i) {
        Take(static_cast<uint8_t>(kByteOrderMark[i]), out);
      }
    }
    Take(b, out);
  }
  return !ended_;
}

void Cp437Text::Finish(std::string& out) {
  if (!bom_settled_) {
    bom_settled_ = true;
    for (size_t i = 0; i < bom_matched_; ++i) Take(static_cast<uint8_t>(kByteOrderMark[i]), out);
  }
  // A character cut by the end of the text is broken UTF-8.
  if (mode_ == Mode::kHolding) Judge(false, out);
  if (mode_ == Mode::kUtf8 && char_.needed > 0) {
    Put(kUnknown, out);
    char_ = {};
  }
  EndLetter(-1, false, out);
}

void Cp437Text::Take(uint8_t b, std::string& out) {
  ++taken_;
  switch (mode_) {
    case Mode::kAscii:
      if (b < 0x80) {
        Put(static_cast<char>(b), out);
        return;
      }
      // Past the bound, a text judged as holding no such byte is taken as it is.
      if (taken_ > kUtf8JudgedBytes) {
        mode_ = Mode::kRaw;
        Put(static_cast<char>(b), out);
        return;
      }
      mode_ = Mode::kHolding;
      [[fallthrough]];
    case Mode::kHolding:
      Hold(b, out);
      return;
    default:
      Decode(b, out);
      return;
  }
}

// Holds the byte while the text is being judged, which it is at the bound.
void Cp437Text::Hold(uint8_t b, std::string& out) {
  held_.push_back(static_cast<char>(b));
  if (utf8_valid_ && judged_.Take(b) == Utf8Char::Step::kBad) utf8_valid_ = false;
  if (taken_ >= kUtf8JudgedBytes) Judge(true, out);
}

void Cp437Text::Judge(bool cut_counts_whole, std::string& out) {
  std::string held = std::move(held_);
  held_ = {};
  if (utf8_valid_ && (cut_counts_whole || judged_.needed == 0)) {
    mode_ = Mode::kUtf8;
  } else {
    size_t high = 0, word_ends = 0, cyrillic = 0, joined = 0;
    auto byte = [&](size_t i) { return i < held.size() ? static_cast<uint8_t>(held[i]) : 0; };
    auto letter = [&](size_t i) {
      bool upper;
      return i < held.size() && Cp866Letter(byte(i), &upper) >= 0;
    };
    for (size_t i = 0; i < held.size(); ++i) {
      uint8_t b = byte(i);
      if (b < 0x80) continue;
      ++high;
      uint8_t next = i + 1 < held.size() ? byte(i + 1) : ' ';
      if (IsAsciiLetter(b & 0x7F) &&
          (next == ' ' || next == '\r' || next == '\n' || IsAsciiPunctuation(next))) {
        ++word_ends;
      }
      if (letter(i)) {
        ++cyrillic;
        if ((i > 0 && letter(i - 1)) || letter(i + 1)) ++joined;
      }
    }
    bool enough = high >= kMinHighBytes;
    if (enough && word_ends * 5 >= high * 4) {
      mode_ = Mode::kWordStar;
    } else if (enough && cyrillic * 5 >= high * 4 && joined * 2 >= high) {
      mode_ = Mode::kCp866;
    } else {
      mode_ = Mode::kRaw;
    }
  }
  for (char c : held) Decode(static_cast<uint8_t>(c), out);
}

// One byte of a judged text.
void Cp437Text::Decode(uint8_t b, std::string& out) {
  bool upper = false;
  int letter = -1;
  switch (mode_) {
    case Mode::kUtf8:
      Transcode(b, out);
      return;
    case Mode::kWordStar:
      Put(static_cast<char>(b & 0x7F), out);
      return;
    case Mode::kCp866:
      letter = Cp866Letter(b, &upper);
      if (letter >= 0) {
        PutLetter(letter, upper, out);
        return;
      }
      break;
    default:
      break;
  }
  Put(static_cast<char>(b), out);
}

void Cp437Text::Transcode(uint8_t b, std::string& out) {
  if (char_.needed > 0 && !char_.Continues(b)) {
    Put(kUnknown, out);  // the broken sequence before this byte
    char_ = {};
  }
  switch (char_.Take(b)) {
    case Utf8Char::Step::kMore:
      return;
    case Utf8Char::Step::kWhole:
      PutCharacter(char_.bytes, out);
      return;
    case Utf8Char::Step::kBad:
      Put(kUnknown, out);
      char_ = {};
      return;
  }
}

void Cp437Text::PutCharacter(std::string_view utf8, std::string& out) {
  if (utf8.size() == 1) {
    Put(utf8[0], out);
    return;
  }
  if (utf8.size() == 2) {
    bool upper;
    unsigned code =
        (static_cast<uint8_t>(utf8[0]) & 0x1Fu) << 6 | (static_cast<uint8_t>(utf8[1]) & 0x3Fu);
    if (int letter = UnicodeLetter(code, &upper); letter >= 0) {
      PutLetter(letter, upper, out);
      return;
    }
  }
  if (iconv_ == kNoIconv) {
    iconv_ = iconv_open("CP437", "UTF-8");
    if (iconv_ == kNoIconv) FailErrno(errno, "opening the conversion from UTF-8 to CP437");
  }
  char converted[4];
  char* in = const_cast<char*>(utf8.data());
  size_t in_left = utf8.size();
  char* to = converted;
  size_t to_left = sizeof converted;
  if (iconv(iconv_, &in, &in_left, &to, &to_left) == static_cast<size_t>(-1)) {
    Put(kUnknown, out);
    return;
  }
  for (char* c = converted; c < to; ++c) Put(*c, out);
}

void Cp437Text::Put(char c, std::string& out) {
  if (letter_ >= 0) EndLetter(-1, false, out);
  after_upper_ = false;
  out.push_back(c);
}

void Cp437Text::PutLetter(int letter, bool upper, std::string& out) {
  if (letter_ >= 0) EndLetter(letter, upper, out);
  letter_ = letter;
  letter_upper_ = upper;
}

// Tse is "c" before the letters i, e, y and j, "cz" elsewhere. A capital is written in
// capitals within a word of capitals, else with its first letter alone in capitals.
void Cp437Text::EndLetter(int next, bool next_upper, std::string& out) {
  if (letter_ < 0) return;
  std::string latin(kLatin[letter_]);
  if (letter_ == kTse && (next == kI || next == kYe || next == kYery || next == kJ)) latin = "c";
  if (letter_upper_) {
    bool all = after_upper_ || (next >= 0 && next_upper);
    for (size_t i = 0; i < latin.size(); ++i) {
      if ((i == 0 || all) && latin[i] >= 'a' && latin[i] <= 'z') latin[i] -= 'a' - 'A';
    }
  }
  out += latin;
  after_upper_ = letter_upper_;
  letter_ = -1;
}

}  // namespace vz
