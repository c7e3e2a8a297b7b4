// zlib's inflate fed from a bounded input, its output cut at the member's size.
#include "decode/inflate.h"

#include <zlib.h>

#include <algorithm>
#include <memory>

namespace vz {

namespace {

constexpr std::size_t kInChunk = 32 * 1024;
constexpr std::size_t kOutChunk = 64 * 1024;

// One raw inflate stream with its buffers, reset for each member: a run inflates thousands
// of small members, and setting a stream and its buffers up again for each costs more than
// inflating many of them. A decode call is a plain function of the reader's, so each thread
// keeps its own for as long as it lives; nothing in it outlives a call but the memory.
class Inflater {
 public:
  Inflater() { ok_ = inflateInit2(&z_, -MAX_WBITS) == Z_OK; }
  ~Inflater() {
    if (ok_) inflateEnd(&z_);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  DecodeStatus Run(ByteInput& in, std::uint64_t size, const ByteOutput& out);

 private:
  z_stream z_{};
  bool ok_ = false;
  std::unique_ptr<unsigned char[]> in_buf_{new unsigned char[kInChunk]};
  std::unique_ptr<unsigned char[]> out_buf_{new unsigned char[kOutChunk]};
};

DecodeStatus Inflater::Run(ByteInput& in, std::uint64_t size, const ByteOutput& out) {
  if (!ok_ || inflateReset(&z_) != Z_OK) return DecodeStatus::kDamaged;
  z_.next_in = nullptr;
  z_.avail_in = 0;
  std::uint64_t produced = 0;
  for (;;) {
    if (z_.avail_in == 0) {
      std::size_t n = in.Read(reinterpret_cast<char*>(in_buf_.get()), kInChunk);
      if (n == 0) return DecodeStatus::kDamaged;  // the stream never ended
      z_.next_in = in_buf_.get();
      z_.avail_in = static_cast<uInt>(n);
    }
    z_.next_out = out_buf_.get();
    z_.avail_out = static_cast<uInt>(kOutChunk);
    int rc = inflate(&z_, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) return DecodeStatus::kDamaged;
    std::size_t got = kOutChunk - z_.avail_out;
    if (got > size - produced) return DecodeStatus::kDamaged;
    if (got > 0) {
      if (!out(std::string_view(reinterpret_cast<const char*>(out_buf_.get()), got))) {
        return DecodeStatus::kStopped;
      }
      produced += got;
    }
    if (rc == Z_STREAM_END) {
      return produced == size ? DecodeStatus::kOk : DecodeStatus::kDamaged;
    }
    if (rc == Z_BUF_ERROR && got == 0 && z_.avail_in != 0) return DecodeStatus::kDamaged;
  }
}

}  // namespace

DecodeStatus Inflate(ByteInput& in, std::uint64_t size, const ByteOutput& out) {
  thread_local Inflater inflater;
  return inflater.Run(in, size, out);
}

}  // namespace vz
