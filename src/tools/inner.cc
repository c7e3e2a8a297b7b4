// Each kind is tried only where its first bytes say it may be there, and taken only when its
// reader lists a member: a program that merely holds the bytes of a signature is no archive.
#include "tools/inner.h"

#include "archive/arc.h"
#include "archive/arj.h"
#include "archive/hyp.h"
#include "archive/lbr.h"
#include "archive/lzh.h"
#include "archive/zip.h"
#include "archive/zoo.h"

namespace vz {

namespace {

// How much of a member tells whether it may be an archive, and of a program whether it may
// carry one: the self-extractors' programs are far smaller, and LZH's reader looks as far.
constexpr std::size_t kHeadBytes = 32;
constexpr std::size_t kProgramBytes = 64 * 1024;

bool IsProgram(std::string_view h) { return h.starts_with("MZ") || h.starts_with("ZM"); }
bool IsZip(std::string_view h) {
  return h.starts_with(std::string_view("PK\3\4", 4)) ||
         h.starts_with(std::string_view("PK\5\6", 4));
}
bool IsArj(std::string_view h) { return h.starts_with("\x60\xEA"); }
bool IsLzh(std::string_view h) { return h.size() >= 7 && h.substr(2, 2) == "-l" && h[6] == '-'; }
// ARC and PAK headers, HYP's too, begin with 0x1A; ARC allows a few bytes before it.
bool IsArcOrHyp(std::string_view h) {
  return h.substr(0, 4).find('\x1A') != std::string_view::npos;
}
bool IsZoo(std::string_view h) { return h.size() >= 24 && h.substr(20, 4) == "\xDC\xA7\xC4\xFD"; }

struct InnerKind {
  const ArchiveReader& (*reader)();
  bool (*starts)(std::string_view head);
};

// In the order the kinds are tried. A program is tried as the kinds whose readers find an
// archive after a program themselves: ZIP, ARJ and LZH.
constexpr InnerKind kInnerKinds[] = {
    {ZipReader, IsZip},      {ArjReader, IsArj},     {LzhReader, IsLzh},    {PakReader, IsArcOrHyp},
    {HypReader, IsArcOrHyp}, {ZooReader, IsZoo},     {LbrReader, LooksLbr}, {ZipReader, IsProgram},
    {ArjReader, IsProgram},  {LzhReader, IsProgram},
};

// True when the reader lists at least one member of the bytes.
bool Lists(const ArchiveReader& reader, const ArchiveBytes& bytes) {
  bool any = false;
  ListStatus status = reader.list(bytes, [&](const ArchiveMember&) {
    any = true;
    return false;
  });
  return any && status != ListStatus::kNotThisKind;
}

}  // namespace

bool MayBeArchive(const std::function<std::string(std::size_t n)>& head) {
  std::string first = head(kHeadBytes);
  for (const InnerKind& kind : kInnerKinds) {
    if (kind.starts(first) && !IsProgram(first)) return true;
  }
  if (!IsProgram(first)) return false;
  // A program carries an archive only where one of the signatures its readers look for is
  // there (a ZIP's local header, an ARJ header, an LZH method).
  std::string program = head(kProgramBytes);
  for (std::string_view mark : {std::string_view("PK\3\4", 4), std::string_view("\x60\xEA"),
                                std::string_view("-lh"), std::string_view("-lz")}) {
    if (program.find(mark, 2) != std::string::npos) return true;
  }
  return false;
}

std::optional<MemberCatalog> ListInner(KeptArchive archive, std::uint64_t max_file_bytes,
                                       const std::function<bool(std::string_view name)>& kept,
                                       std::function<int(std::string_view name)> first_wins) {
  ArchiveBytes bytes = archive.bytes();
  char head[kHeadBytes];
  long got = bytes.ReadAt(0, head, sizeof head);
  std::string_view h(head, got > 0 ? static_cast<std::size_t>(got) : 0);
  const ArchiveReader* reader = nullptr;
  for (const InnerKind& kind : kInnerKinds) {
    if (kind.starts(h) && Lists(kind.reader(), bytes)) {
      reader = &kind.reader();
      break;
    }
  }
  if (reader == nullptr) return std::nullopt;
  MemberCatalog catalog(*reader, std::move(archive), max_file_bytes, kept, std::move(first_wins));
  catalog.DropUndecodable();
  return catalog;
}

}  // namespace vz
