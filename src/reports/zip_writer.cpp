#include "reports/zip_writer.h"

#include <zlib.h>

#include <vector>

namespace vaskel {
namespace {

constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr std::uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint16_t kVersion = 20;            // 2.0: stored entries and folders
constexpr std::uint16_t kUtf8NamesFlag = 0x0800;  // general purpose bit 11
constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDosTime = 0;
constexpr std::uint16_t kDosDate = 0x0021;  // 1980-01-01
constexpr std::uint64_t kLocalHeaderBytes = 30;
constexpr std::uint64_t kCentralHeaderBytes = 46;
constexpr std::uint64_t kEndRecordBytes = 22;

void put16(std::string& out, std::uint16_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8);
}

void put32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((value >> shift) & 0xFF);
}

// The fields the local header and the central record share, from "version needed" on.
void put_common_fields(std::string& out, std::uint32_t crc, std::uint32_t size, std::uint16_t name_bytes) {
  put16(out, kVersion);
  put16(out, kUtf8NamesFlag);
  put16(out, kStored);
  put16(out, kDosTime);
  put16(out, kDosDate);
  put32(out, crc);
  put32(out, size);  // compressed: stored entries are their own data
  put32(out, size);
  put16(out, name_bytes);
  put16(out, 0);  // extra field length
}

}  // namespace

std::uint32_t zip_crc32(std::string_view data) {
  const uLong initial = crc32_z(0L, Z_NULL, 0);
  return static_cast<std::uint32_t>(
      crc32_z(initial, reinterpret_cast<const Bytef*>(data.data()), static_cast<z_size_t>(data.size())));
}

Result<std::uint64_t> zip_archive_size(std::span<const ZipEntrySize> entries) {
  if (entries.size() > kZipMaxEntries) {
    return make_error("ZIP 条目过多：" + std::to_string(entries.size()) + " 个（上限 " +
                      std::to_string(kZipMaxEntries) + " 个）");
  }
  std::uint64_t total = kEndRecordBytes;
  for (const ZipEntrySize& entry : entries) {
    if (entry.name_bytes > kZipMaxNameBytes) {
      return make_error("ZIP 条目名过长：" + std::to_string(entry.name_bytes) + " 字节");
    }
    // Each term stays far below 2^64 once the checks before it passed, so the sum cannot wrap.
    if (entry.data_bytes > kZipMaxArchiveBytes) {
      return make_error("ZIP 文档过大：单个条目 " + std::to_string(entry.data_bytes) + " 字节，超出 4 GiB 上限");
    }
    total += kLocalHeaderBytes + kCentralHeaderBytes + 2 * entry.name_bytes + entry.data_bytes;
    if (total > kZipMaxArchiveBytes) {
      return make_error("ZIP 文档过大：超出 4 GiB 上限");
    }
  }
  return total;
}

Result<std::string> write_stored_zip(std::span<const ZipEntry> entries) {
  std::vector<ZipEntrySize> sizes;
  sizes.reserve(entries.size());
  for (const ZipEntry& entry : entries) sizes.push_back(ZipEntrySize{entry.name.size(), entry.data.size()});
  Result<std::uint64_t> total = zip_archive_size(sizes);
  if (!total) return std::move(total).take_error();

  // Past the check every size and offset fits in 32 bits and every name length in 16.
  std::string out;
  out.reserve(static_cast<std::size_t>(*total));
  std::string central;
  for (const ZipEntry& entry : entries) {
    const auto offset = static_cast<std::uint32_t>(out.size());
    const std::uint32_t crc = zip_crc32(entry.data);
    const auto size = static_cast<std::uint32_t>(entry.data.size());
    const auto name_bytes = static_cast<std::uint16_t>(entry.name.size());

    put32(out, kLocalHeaderSignature);
    put_common_fields(out, crc, size, name_bytes);
    out += entry.name;
    out += entry.data;

    put32(central, kCentralHeaderSignature);
    put16(central, kVersion);  // version made by
    put_common_fields(central, crc, size, name_bytes);
    put16(central, 0);  // comment length
    put16(central, 0);  // disk number start
    put16(central, 0);  // internal attributes
    put32(central, 0);  // external attributes
    put32(central, offset);
    central += entry.name;
  }
  const auto central_offset = static_cast<std::uint32_t>(out.size());
  const auto central_size = static_cast<std::uint32_t>(central.size());
  out += central;
  put32(out, kEndSignature);
  put16(out, 0);  // this disk
  put16(out, 0);  // disk of the central directory
  put16(out, static_cast<std::uint16_t>(entries.size()));
  put16(out, static_cast<std::uint16_t>(entries.size()));
  put32(out, central_size);
  put32(out, central_offset);
  put16(out, 0);  // comment length
  return out;
}

}  // namespace vaskel
