// With --deep, an archive of programs and their source is described by the first comment of
// one of its source files: what its author wrote atop it. The marks that open and close a
// comment are each language's; the text between them is what the run's builder reads.
#ifndef VZ_LISTING_SOURCE_COMMENT_H_
#define VZ_LISTING_SOURCE_COMMENT_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vz {

enum class CommentMarks {
  kC,          // /* */ and // lines
  kPascal,     // { } and (* *)
  kAssembler,  // lines that begin with ;
  kBasic,      // lines that begin with REM or '
  kDbase,      // lines that begin with * or &&
};

struct SourceKind {
  std::string_view extension;
  CommentMarks marks;
};

// The source files read, by extension.
inline constexpr SourceKind kSourceKinds[] = {
    {"C", CommentMarks::kC},           {"H", CommentMarks::kC},
    {"CPP", CommentMarks::kC},         {"PAS", CommentMarks::kPascal},
    {"ASM", CommentMarks::kAssembler}, {"BAS", CommentMarks::kBasic},
    {"PRG", CommentMarks::kDbase},
};

// How much of a source file is read to find its first comment.
inline constexpr std::size_t kSourceReadBytes = 65536;
// A first comment with fewer letters than this passes the turn to the next source file.
inline constexpr std::size_t kMinCommentLetters = 40;

// The marks of a file's language, by its extension (any case); nullopt for no source file.
std::optional<CommentMarks> SourceMarks(std::string_view file_name);

// The first comment of `source` (its first bytes), its marks and the rules and boxes drawn
// with them dropped, one line of text per line of comment, each ending in CR LF; empty when
// the bytes hold no comment.
std::string OpeningComment(std::string_view source, CommentMarks marks);

// How many ASCII letters `text` holds.
std::size_t CountLetters(std::string_view text);

}  // namespace vz

#endif  // VZ_LISTING_SOURCE_COMMENT_H_
