// libbz2's decompressor fed from a bounded input, its output cut at the member's size. The
// library's own allocation is bounded by the block size the stream declares (at most about
// 3.6 MB), whatever the member.
#include "decode/bzip2.h"

#include <bzlib.h>

#include <memory>

namespace vz {

namespace {

constexpr std::size_t kInChunk = 32 * 1024;
constexpr std::size_t kOutChunk = 64 * 1024;

// The stream's state, ended however the decoding ends.
class Bunzip {
 public:
  Bunzip() { ok_ = BZ2_bzDecompressInit(&s_, 0, 0) == BZ_OK; }
  ~Bunzip() {
    if (ok_) BZ2_bzDecompressEnd(&s_);
  }
  Bunzip(const Bunzip&) = delete;
  Bunzip& operator=(const Bunzip&) = delete;

  DecodeStatus Run(ByteInput& in, std::uint64_t size, const ByteOutput& out);

 private:
  bz_stream s_{};
  bool ok_ = false;
  std::unique_ptr<char[]> in_buf_{new char[kInChunk]};
  std::unique_ptr<char[]> out_buf_{new char[kOutChunk]};
};

DecodeStatus Bunzip::Run(ByteInput& in, std::uint64_t size, const ByteOutput& out) {
  if (!ok_) return DecodeStatus::kDamaged;
  std::uint64_t produced = 0;
  for (;;) {
    if (s_.avail_in == 0) {
      std::size_t n = in.Read(in_buf_.get(), kInChunk);
      if (n == 0) return DecodeStatus::kDamaged;  // the stream never ended
      s_.next_in = in_buf_.get();
      s_.avail_in = static_cast<unsigned>(n);
    }
    s_.next_out = out_buf_.get();
    s_.avail_out = static_cast<unsigned>(kOutChunk);
    int rc = BZ2_bzDecompress(&s_);
    if (rc != BZ_OK && rc != BZ_STREAM_END) return DecodeStatus::kDamaged;
    std::size_t got = kOutChunk - s_.avail_out;
    if (got > size - produced) return DecodeStatus::kDamaged;
    if (got > 0) {
      if (!out(std::string_view(out_buf_.get(), got))) return DecodeStatus::kStopped;
      produced += got;
    }
    if (rc == BZ_STREAM_END) {
      return produced == size ? DecodeStatus::kOk : DecodeStatus::kDamaged;
    }
  }
}

}  // namespace

DecodeStatus DecodeBzip2(ByteInput& in, std::uint64_t size, const ByteOutput& out) {
  Bunzip bunzip;
  return bunzip.Run(in, size, out);
}

}  // namespace vz
