// liblzma's raw LZMA1 decoder told the member's size, so that a stream with no end marker
// ends there, and one with a marker may have it only there. The dictionary a stream declares
// is cut to the member's size: no copy can reach further back than what was written, and a
// hostile header cannot make the library take gigabytes.
#include "decode/lzma.h"

#include <lzma.h>

#include <algorithm>
#include <memory>

namespace vz {

namespace {

constexpr std::size_t kInChunk = 32 * 1024;
constexpr std::size_t kOutChunk = 64 * 1024;
constexpr std::size_t kHeaderBytes = 4;  // version (2 bytes) and properties' length (2 bytes)
constexpr std::size_t kPropertyBytes = 5;

// The stream's state, ended however the decoding ends.
class Unlzma {
 public:
  Unlzma() = default;
  ~Unlzma() { lzma_end(&s_); }
  Unlzma(const Unlzma&) = delete;
  Unlzma& operator=(const Unlzma&) = delete;

  DecodeStatus Run(ByteInput& in, std::uint64_t size, const ByteOutput& out);

 private:
  lzma_stream s_ = LZMA_STREAM_INIT;
  std::unique_ptr<std::uint8_t[]> in_buf_{new std::uint8_t[kInChunk]};
  std::unique_ptr<std::uint8_t[]> out_buf_{new std::uint8_t[kOutChunk]};
};

// The properties: lc, lp and pb packed in one byte as (pb * 5 + lp) * 9 + lc, then the
// dictionary size, little-endian. False where the byte is out of range.
bool ReadProperties(const std::uint8_t* p, std::uint64_t size, lzma_options_lzma* options) {
  unsigned packed = p[0];
  if (packed >= 9 * 5 * 5) return false;
  *options = lzma_options_lzma{};
  options->lc = packed % 9;
  options->lp = (packed / 9) % 5;
  options->pb = packed / 45;
  if (options->lc + options->lp > LZMA_LCLP_MAX || options->pb > LZMA_PB_MAX) return false;
  std::uint32_t dict = static_cast<std::uint32_t>(p[1]) | static_cast<std::uint32_t>(p[2]) << 8 |
                       static_cast<std::uint32_t>(p[3]) << 16 |
                       static_cast<std::uint32_t>(p[4]) << 24;
  options->dict_size = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(
      std::min<std::uint64_t>(dict, size), LZMA_DICT_SIZE_MIN, UINT32_MAX));
  options->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
  options->ext_size_low = static_cast<std::uint32_t>(size);
  options->ext_size_high = static_cast<std::uint32_t>(size >> 32);
  return true;
}

DecodeStatus Unlzma::Run(ByteInput& in, std::uint64_t size, const ByteOutput& out) {
  std::uint8_t header[kHeaderBytes + kPropertyBytes];
  if (in.Read(reinterpret_cast<char*>(header), kHeaderBytes) != kHeaderBytes) {
    return DecodeStatus::kDamaged;
  }
  std::size_t property_bytes = header[2] | static_cast<std::size_t>(header[3]) << 8;
  lzma_options_lzma options;
  if (property_bytes != kPropertyBytes ||
      in.Read(reinterpret_cast<char*>(header + kHeaderBytes), kPropertyBytes) != kPropertyBytes ||
      !ReadProperties(header + kHeaderBytes, size, &options)) {
    return DecodeStatus::kDamaged;
  }
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  if (lzma_raw_decoder(&s_, filters) != LZMA_OK) return DecodeStatus::kDamaged;
  std::uint64_t produced = 0;
  lzma_action action = LZMA_RUN;
  for (;;) {
    if (s_.avail_in == 0 && action == LZMA_RUN) {
      std::size_t n = in.Read(reinterpret_cast<char*>(in_buf_.get()), kInChunk);
      s_.next_in = in_buf_.get();
      s_.avail_in = n;
      if (n == 0) action = LZMA_FINISH;
    }
    s_.next_out = out_buf_.get();
    s_.avail_out = kOutChunk;
    lzma_ret rc = lzma_code(&s_, action);
    if (rc != LZMA_OK && rc != LZMA_STREAM_END) return DecodeStatus::kDamaged;
    std::size_t got = kOutChunk - s_.avail_out;
    if (got > size - produced) return DecodeStatus::kDamaged;
    if (got > 0) {
      if (!out(std::string_view(reinterpret_cast<const char*>(out_buf_.get()), got))) {
        return DecodeStatus::kStopped;
      }
      produced += got;
    }
    if (rc == LZMA_STREAM_END) {
      return produced == size ? DecodeStatus::kOk : DecodeStatus::kDamaged;
    }
    // Finishing with no more input and nothing out: the stream is cut short.
    if (action == LZMA_FINISH && got == 0) return DecodeStatus::kDamaged;
  }
}

}  // namespace

DecodeStatus DecodeZipLzma(ByteInput& in, std::uint64_t size, const ByteOutput& out) {
  Unlzma unlzma;
  return unlzma.Run(in, size, out);
}

}  // namespace vz
