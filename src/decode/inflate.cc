// zlib's inflate fed from a bounded input, its output cut at the member's size.
#include "decode/inflate.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

namespace vz {

namespace {

constexpr std::size_t kInChunk = 32 * 1024;
constexpr std::size_t kOutChunk = 64 * 1024;

// Owns one raw inflate stream.
class RawInflater {
 public:
  RawInflater() { ok_ = inflateInit2(&z_, -MAX_WBITS) == Z_OK; }
  ~RawInflater() {
    if (ok_) inflateEnd(&z_);
  }
  RawInflater(const RawInflater&) = delete;
  RawInflater& operator=(const RawInflater&) = delete;
  bool ok() const { return ok_; }
  z_stream& z() { return z_; }

 private:
  z_stream z_{};
  bool ok_ = false;
};

}  // namespace

DecodeStatus Inflate(ByteInput& in, std::uint64_t size, const ByteOutput& out) {
  RawInflater inflater;
  if (!inflater.ok()) return DecodeStatus::kDamaged;
  z_stream& z = inflater.z();
  std::vector<unsigned char> in_buf(kInChunk);
  std::vector<unsigned char> out_buf(kOutChunk);
  std::uint64_t produced = 0;
  for (;;) {
    if (z.avail_in == 0) {
      std::size_t n = in.Read(reinterpret_cast<char*>(in_buf.data()), in_buf.size());
      if (n == 0) return DecodeStatus::kDamaged;  // the stream never ended
      z.next_in = in_buf.data();
      z.avail_in = static_cast<uInt>(n);
    }
    z.next_out = out_buf.data();
    z.avail_out = static_cast<uInt>(out_buf.size());
    int rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) return DecodeStatus::kDamaged;
    std::size_t got = out_buf.size() - z.avail_out;
    if (got > size - produced) return DecodeStatus::kDamaged;
    if (got > 0) {
      if (!out(std::string_view(reinterpret_cast<const char*>(out_buf.data()), got))) {
        return DecodeStatus::kStopped;
      }
      produced += got;
    }
    if (rc == Z_STREAM_END) {
      return produced == size ? DecodeStatus::kOk : DecodeStatus::kDamaged;
    }
    if (rc == Z_BUF_ERROR && got == 0 && z.avail_in != 0) return DecodeStatus::kDamaged;
  }
}

}  // namespace vz
