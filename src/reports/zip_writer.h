// A small ZIP writer for documents the back end builds itself: every entry stored
// uncompressed, names in UTF-8, no ZIP64. Anything the 32-bit format cannot hold is refused
// with an error instead of being written corrupt; the values 0xFFFF and 0xFFFFFFFF are
// refused too, since readers take them as the marks of a ZIP64 archive. Thread: any.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace vaskel {

// The ZIP CRC-32 (reflected polynomial 0xEDB88320, zlib's crc32); 0 for no data.
std::uint32_t zip_crc32(std::string_view data);

struct ZipEntry {
  std::string_view name;
  std::string_view data;
};

// The sizes a layout depends on, checked before anything is written.
struct ZipEntrySize {
  std::uint64_t name_bytes = 0;
  std::uint64_t data_bytes = 0;
};

inline constexpr std::uint64_t kZipMaxNameBytes = 0xFFFF;
inline constexpr std::uint64_t kZipMaxEntries = 0xFFFE;
// The whole archive; every size and offset it records is below this.
inline constexpr std::uint64_t kZipMaxArchiveBytes = 0xFFFFFFFE;

// The archive's length in bytes for these entries, or the refusal: "ZIP 条目名过长：…",
// "ZIP 条目过多：…", "ZIP 文档过大：…".
Result<std::uint64_t> zip_archive_size(std::span<const ZipEntrySize> entries);

// The archive: each entry's local header, name and data in order, then the central directory
// and its end record. Every entry carries the date 1980-01-01 and the time 00:00.
Result<std::string> write_stored_zip(std::span<const ZipEntry> entries);

}  // namespace vaskel
