// One table of names answers what every command sees; bytes move only when a command reads
// them, and memory is given back as the last name of a file goes.
#include "dos/work_dir.h"

#include <algorithm>
#include <cerrno>

#include "dos/ascii.h"
#include "os/fatal.h"

namespace vz {

namespace {

// All members decoded for one archive together, as a staging folder is bounded.
constexpr std::uint64_t kMaxDecodedBytes = 1ULL << 30;
// Between two looks at the stop flag while a member is decoded.
constexpr std::uint64_t kStopCheckBytes = 4ULL << 20;

}  // namespace

WorkFile::WorkFile(std::shared_ptr<std::uint64_t> memory_used, std::string bytes)
    : memory_used_(std::move(memory_used)), bytes_(std::move(bytes)), size_(bytes_.size()) {}

WorkFile::WorkFile(Fd fd, std::uint64_t size) : on_disk_(true), fd_(std::move(fd)), size_(size) {}

WorkFile::WorkFile(const Dir* folder, std::string name, std::uint64_t size)
    : on_disk_(true), folder_(folder), name_(std::move(name)), size_(size) {}

WorkFile::~WorkFile() {
  if (memory_used_) *memory_used_ -= bytes_.size();
}

const Fd& WorkFile::Opened() {
  if (!fd_.valid() && folder_ != nullptr && !name_.empty()) {
    FileStatus st;
    fd_ = folder_->OpenRegularEntry(name_, &st);
    if (fd_.valid()) size_ = st.size;
  }
  return fd_;
}

WorkDirectory::WorkDirectory(std::uint64_t memory_bound) : memory_bound_(memory_bound) {}

void WorkDirectory::Hold(const Dir* folder) {
  folder_ = folder;
  entries_.clear();
  frames_.clear();
  catalog_.reset();
  if (folder_ == nullptr) return;
  folder_->ForEachEntry([&](std::string_view name, ListedType type) {
    FileStatus st;
    std::string host(name);
    if (!type || *type == FileStatus::Type::kRegular) {
      if (!folder_->StatEntry(host, &st)) return;
      type = st.type;
    }
    // Folders are the tools' staging folders, which start-up removes, or none of ours.
    if (*type == FileStatus::Type::kDirectory) return;
    Entry e;
    if (*type == FileStatus::Type::kRegular) {
      e.file = std::make_shared<WorkFile>(folder_, host, st.size);
    } else {
      e.state = State::kOther;
    }
    entries_.emplace(std::move(host), std::move(e));
  });
}

std::optional<std::string> WorkDirectory::Find(std::string_view dos_name, bool regular) const {
  auto counts = [&](const Entry& e) { return !regular || e.state != State::kOther; };
  auto exact = entries_.find(dos_name);
  if (exact != entries_.end() && counts(exact->second)) return exact->first;
  for (const auto& [name, e] : entries_) {
    if (counts(e) && EqualsIgnoreAsciiCase(name, dos_name)) return name;
  }
  return std::nullopt;
}

std::vector<std::string> WorkDirectory::Matching(const Wildcard& pattern, bool regular) const {
  std::vector<std::string> names;
  for (const auto& [name, e] : entries_) {
    if ((!regular || e.state != State::kOther) && pattern.Matches(name)) names.push_back(name);
  }
  return names;
}

std::shared_ptr<WorkFile> WorkDirectory::Read(const std::string& name,
                                              const std::function<bool()>& stop, bool whole) {
  auto it = entries_.find(name);
  if (it == entries_.end() || it->second.state == State::kOther) return nullptr;
  if (it->second.state == State::kWaiting && !Decode(it->second, name, stop, whole)) {
    if (passed_over_.empty()) passed_over_ = "the matching member is damaged";
    entries_.erase(it);
    return nullptr;
  }
  return it->second.file;
}

bool WorkDirectory::Decode(Entry& entry, const std::string& name, const std::function<bool()>& stop,
                           bool whole) {
  const ArchiveMember& m = catalog_->members()[entry.member];
  if (!m.decodable || decoded_bytes_ + m.size > kMaxDecodedBytes) return false;
  // The reader checks the whole member, at the size its headers agree with its CRC on
  // (which may be another than the one listed): the bounds hold for what comes out.
  std::uint64_t bound = std::min(kMaxMemberBytes, kMaxDecodedBytes - decoded_bytes_);
  std::uint64_t keep = keep_prefix_ && !whole ? keep_prefix_(name) : 0;
  if (keep == 0) keep = bound;
  std::uint64_t expected = std::min(m.size, keep);
  if (before_long_ && m.size > memory_bound_ - std::min(memory_bound_, *memory_used_)) {
    before_long_();
  }
  Writer out(*this, expected);
  std::uint64_t decoded = 0;
  std::uint64_t next_check = kStopCheckBytes;
  int err = 0;
  bool write_failed = false;
  DecodeStatus status = catalog_->Decode(m, [&](std::string_view bytes) {
    if (bytes.size() > bound - decoded) return false;
    decoded += bytes.size();
    // Past what its reader may read, the member is decoded only to be checked.
    std::string_view kept = bytes.substr(0, static_cast<std::size_t>(keep - out.size()));
    if (!kept.empty() && !out.Write(kept, &err)) {
      write_failed = true;
      return false;
    }
    if (decoded >= next_check) {
      next_check += kStopCheckBytes;
      if (stop && stop()) return false;
    }
    return true;
  });
  decoded_bytes_ += decoded;
  // A write that finds no room is no damaged member: the run cannot go on as it should.
  if (write_failed) FailIfNoRoom(err, "decoding " + name);
  if (status != DecodeStatus::kOk) return false;
  entry.state = State::kFile;
  entry.file = out.Finish();
  return true;
}

void WorkDirectory::Put(const std::string& name, std::shared_ptr<WorkFile> file) {
  // The file's bytes are read later, through the descriptor, at length.
  if (before_long_ && !file->in_memory() && file->size() > memory_bound_) before_long_();
  auto [it, fresh] = entries_.try_emplace(name);
  if (!fresh && !Unlink(name, it->second)) FailErrno(errno, "replacing " + name);
  it->second = Entry{State::kFile, 0, std::move(file)};
}

// A name in the held folder goes with its entry; the bytes stay open for whoever still reads
// them under another name.
bool WorkDirectory::Unlink(const std::string& name, Entry& entry) {
  bool named = entry.state == State::kOther || (entry.file && entry.file->disk_name() == name);
  if (!named) return true;
  if (entry.file && entry.file.use_count() > 1) entry.file->Opened();
  if (folder_ != nullptr && !folder_->Remove(name, false) && errno != ENOENT) return false;
  if (entry.file) entry.file->Unnamed();
  return true;
}

bool WorkDirectory::Remove(const std::string& name) {
  auto it = entries_.find(name);
  if (it == entries_.end()) return true;
  if (!Unlink(name, it->second)) return false;
  entries_.erase(it);
  return true;
}

void WorkDirectory::TakeMembers(std::optional<MemberCatalog> catalog) {
  // What outer archives left waits no longer: a file of the held folder goes with its name.
  for (Frame& frame : frames_) {
    for (auto& [name, e] : frame.left) {
      if (!Unlink(name, e)) FailErrno(errno, "removing " + name);
    }
  }
  frames_.clear();
  std::erase_if(entries_, [](const auto& e) { return e.second.state == State::kWaiting; });
  for (auto& [name, e] : entries_) e.order.reset();
  catalog_ = std::move(catalog);
  decoded_bytes_ = 0;
  passed_over_.clear();
  WaitMembers();
}

void WorkDirectory::WaitMembers() {
  if (!catalog_) return;
  const std::vector<ArchiveMember>& members = catalog_->members();
  for (std::size_t i = 0; i < members.size(); ++i) {
    auto [it, fresh] = entries_.try_emplace(members[i].placed);
    if (!fresh && !Unlink(it->first, it->second)) FailErrno(errno, "replacing " + it->first);
    it->second = Entry{State::kWaiting, i, nullptr, i};
  }
}

std::vector<std::string> WorkDirectory::MemberOrder() const {
  std::vector<std::pair<std::size_t, std::string>> left;
  for (const auto& [name, e] : entries_) {
    if (e.order && e.state != State::kOther) left.emplace_back(*e.order, name);
  }
  std::sort(left.begin(), left.end());
  std::vector<std::string> names;
  for (auto& [order, name] : left) names.push_back(std::move(name));
  return names;
}

std::string WorkDirectory::Head(const std::string& name, std::size_t n) {
  auto it = entries_.find(name);
  if (it == entries_.end() || it->second.state == State::kOther) return {};
  std::string head;
  const Entry& e = it->second;
  if (e.state == State::kWaiting) {
    const ArchiveMember& m = catalog_->members()[e.member];
    if (!m.decodable) return {};
    catalog_->Decode(m, [&](std::string_view bytes) {
      head.append(bytes.substr(0, n - head.size()));
      return head.size() < n;
    });
  } else if (e.file->in_memory()) {
    head = e.file->bytes().substr(0, n);
  } else if (const Fd& fd = e.file->Opened(); fd.valid()) {
    head.resize(n);
    long got = fd.ReadAt(0, head.data(), n);
    head.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  }
  return head;
}

std::optional<std::uint64_t> WorkDirectory::SizeOf(const std::string& name) const {
  auto it = entries_.find(name);
  if (it == entries_.end() || it->second.state == State::kOther) return std::nullopt;
  if (it->second.state == State::kWaiting) return catalog_->members()[it->second.member].size;
  return it->second.file->size();
}

void WorkDirectory::EnterArchive(MemberCatalog inner) {
  Frame frame{std::move(catalog_), {}, std::move(passed_over_)};
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (!it->second.order) {
      ++it;
      continue;
    }
    frame.left.emplace_back(it->first, std::move(it->second));
    it = entries_.erase(it);
  }
  frames_.push_back(std::move(frame));
  catalog_ = std::move(inner);
  passed_over_.clear();
  WaitMembers();
}

bool WorkDirectory::LeaveArchive() {
  if (frames_.empty()) return false;
  // The inner archive's members are never files of the held folder by name.
  std::erase_if(entries_, [](const auto& e) { return e.second.order.has_value(); });
  Frame& frame = frames_.back();
  catalog_ = std::move(frame.catalog);
  passed_over_ = std::move(frame.passed_over);
  for (auto& [name, e] : frame.left) {
    auto [it, fresh] = entries_.try_emplace(name);
    if (fresh) {
      it->second = std::move(e);
    } else if (!Unlink(name, e)) {
      // A file made meanwhile has the name: the one that waited gives way, in the folder too.
      FailErrno(errno, "replacing " + name);
    }
  }
  frames_.pop_back();
  return true;
}

bool WorkDirectory::PromoteNext(std::string_view dos_name) {
  std::optional<std::size_t> next = catalog_ ? catalog_->PromoteNext(dos_name) : std::nullopt;
  if (!next) return false;
  std::optional<std::string> found = Find(dos_name, false);
  if (found && !Remove(*found)) FailErrno(errno, "replacing " + *found);
  const std::string& placed = catalog_->members()[*next].placed;
  auto [it, fresh] = entries_.try_emplace(placed);
  if (!fresh && !Unlink(it->first, it->second)) FailErrno(errno, "replacing " + it->first);
  it->second = Entry{State::kWaiting, *next, nullptr, *next};
  return true;
}

void WorkDirectory::TakePlaced(const std::vector<std::string>& names) {
  passed_over_.clear();
  for (std::size_t i = 0; i < names.size(); ++i) {
    auto [it, fresh] = entries_.try_emplace(names[i]);
    // The tool's file took the name in the folder: whatever had it is gone there.
    if (!fresh && it->second.file) it->second.file->Unnamed();
    it->second = Entry{State::kFile, 0, std::make_shared<WorkFile>(folder_, names[i], 0), i};
  }
}

void WorkDirectory::NotePassedOver(const Wildcard& pattern) {
  if (!passed_over_.empty() || !catalog_) return;
  passed_over_ = catalog_->PassedOver([&](std::string_view name) { return pattern.Matches(name); });
}

WorkDirectory::Writer::~Writer() { *dir_.memory_used_ -= memory_.size(); }

bool WorkDirectory::Writer::Write(std::string_view bytes, int* err) {
  std::uint64_t& used = *dir_.memory_used_;
  if (!disk_.valid()) {
    if (dir_.folder_ == nullptr ||
        (used + bytes.size() <= dir_.memory_bound_ && expected_ <= dir_.memory_bound_ - used)) {
      memory_.append(bytes);
      used += bytes.size();
      size_ += bytes.size();
      return true;
    }
    // Past the bound: what is held so far moves to a file of the held folder.
    disk_ = dir_.folder_->CreateUnnamed(err);
    if (!disk_.valid()) return false;
    if (!WriteAll(disk_.get(), memory_, err)) return false;
    used -= memory_.size();
    std::string().swap(memory_);
  }
  if (!WriteAll(disk_.get(), bytes, err)) return false;
  size_ += bytes.size();
  return true;
}

std::shared_ptr<WorkFile> WorkDirectory::Writer::Finish() {
  if (disk_.valid()) return std::make_shared<WorkFile>(std::move(disk_), size_);
  std::string bytes;
  bytes.swap(memory_);
  return std::make_shared<WorkFile>(dir_.memory_used_, std::move(bytes));
}

}  // namespace vz
