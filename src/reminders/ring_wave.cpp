#include "reminders/ring_wave.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

namespace vaskel {
namespace {

constexpr std::size_t kHeaderBytes = 44;
constexpr std::size_t kChunkHeaderBytes = 8;
constexpr std::size_t kFirstChunk = 12;

std::uint32_t read_u32(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
}

std::uint16_t read_u16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    static_cast<unsigned char>(bytes[at + 1]) << 8);
}

bool is_riff_wave(std::string_view bytes) {
  return bytes.size() >= kHeaderBytes && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WAVE";
}

// Where the chunk after one of `size` bytes starting at `at` begins: chunks are padded to an
// even length. 64-bit arithmetic, so a size near 4 GiB cannot wrap.
std::uint64_t next_chunk(std::uint64_t at, std::uint32_t size) {
  return at + kChunkHeaderBytes + size + (size & 1u);
}

struct DataChunk {
  std::size_t start;  // first byte of the samples
  std::size_t size;   // bytes of samples present, even
};

// The "data" chunk found by walking the chunks; none when a chunk of size 0 or a header that
// would start past the end ends the walk first.
std::optional<DataChunk> find_data_chunk(std::string_view bytes) {
  std::uint64_t at = kFirstChunk;
  while (at + kChunkHeaderBytes <= bytes.size()) {
    const auto position = static_cast<std::size_t>(at);
    const std::uint32_t size = read_u32(bytes, position + 4);
    if (size == 0) return std::nullopt;
    if (bytes.substr(position, 4) == "data") {
      const std::size_t start = position + kChunkHeaderBytes;
      const std::size_t present = std::min<std::uint64_t>(size, bytes.size() - start);
      return DataChunk{start, present & ~std::size_t{1}};
    }
    at = next_chunk(at, size);
  }
  return std::nullopt;
}

}  // namespace

bool is_pcm16_wav(std::string_view bytes) {
  if (!is_riff_wave(bytes)) return false;
  std::uint64_t at = kFirstChunk;
  while (true) {
    if (at + kChunkHeaderBytes > bytes.size()) return false;
    const auto position = static_cast<std::size_t>(at);
    const std::uint32_t size = read_u32(bytes, position + 4);
    if (size == 0) return false;
    if (at + kChunkHeaderBytes + size > bytes.size()) return false;
    if (bytes.substr(position, 4) == "fmt " && size >= 16) {
      const std::size_t data = position + kChunkHeaderBytes;
      return read_u16(bytes, data) == 1 && read_u16(bytes, data + 14) == 16;
    }
    at = next_chunk(at, size);
  }
}

std::string ring_with_volume(std::string_view ring, double volume) {
  // JSON carries no NaN, but a caller might: it plays as silence rather than as noise.
  const double level = std::isnan(volume) ? 0.0 : std::clamp(volume, 0.0, 1.0);
  std::string out(ring);
  if (std::abs(level - 1.0) < 0.002) return out;
  // Scaling needs only the RIFF mark; "WAVE" is the check's business, not the player's.
  if (ring.size() < kHeaderBytes || ring.substr(0, 4) != "RIFF") return out;
  const std::optional<DataChunk> data = find_data_chunk(ring);
  if (!data) return out;
  for (std::size_t at = data->start; at < data->start + data->size; at += 2) {
    const auto sample = static_cast<std::int16_t>(read_u16(ring, at));
    const double scaled = std::clamp(std::round(sample * level), -32768.0, 32767.0);
    const auto value = static_cast<std::uint16_t>(static_cast<std::int16_t>(scaled));
    out[at] = static_cast<char>(value & 0xFF);
    out[at + 1] = static_cast<char>(value >> 8);
  }
  return out;
}

}  // namespace vaskel
