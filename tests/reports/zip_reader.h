// A strict reader of the archives our ZIP writer makes, for the tests: it walks the end record,
// the central directory and every local header, and fails on anything that does not agree.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vaskel::testing {

// Holds the fields that a local header and a central record carry in the same order, so one struct
// and one parser serve both. The defaulted equality compares all of them at once against an
// expected value.
struct ZipHeaderFields {
  std::uint16_t version_needed = 0;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint16_t time = 0;
  std::uint16_t date = 0;
  std::uint32_t crc = 0;
  std::uint32_t compressed = 0;
  std::uint32_t uncompressed = 0;
  std::uint16_t extra = 0;
  friend bool operator==(const ZipHeaderFields&, const ZipHeaderFields&) = default;
};

// Keeps both copies of the shared fields, so a test can hold the local header and the central
// record each against its expected value.
struct ReadEntry {
  std::string name;
  std::string data;
  std::uint32_t offset = 0;
  ZipHeaderFields local;
  ZipHeaderFields central;
  std::uint16_t made_by = 0;
};

// The two counts come from the end record, while entries is filled by walking the directory. Input
// shorter than an end record leaves everything zero and empty.
struct ReadArchive {
  std::vector<ReadEntry> entries;
  std::uint16_t disk_entries = 0;
  std::uint16_t total_entries = 0;
  std::uint32_t central_size = 0;
  std::uint32_t central_offset = 0;
};

// Little-endian: starts at the highest byte and shifts down, so the bytes 50 4B 05 06 give
// 0x06054b50. A width above 4 would lose the upper bytes. The checked at() throws
// std::out_of_range past the end, so a bad offset cannot read foreign memory.
inline std::uint32_t read_le(std::string_view bytes, std::size_t at, int width) {
  std::uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes.at(at + i));
  return value;
}

// The position is that of the version field: 4 bytes into a local header, 6 into a central record,
// which has made_by first. The name length at +22 is skipped here; read_zip reads it itself at 4 +
// 22 = 26 or 6 + 22 = 28.
inline ZipHeaderFields read_fields(std::string_view bytes, std::size_t at) {
  ZipHeaderFields fields;
  fields.version_needed = static_cast<std::uint16_t>(read_le(bytes, at, 2));
  fields.flags = static_cast<std::uint16_t>(read_le(bytes, at + 2, 2));
  fields.method = static_cast<std::uint16_t>(read_le(bytes, at + 4, 2));
  fields.time = static_cast<std::uint16_t>(read_le(bytes, at + 6, 2));
  fields.date = static_cast<std::uint16_t>(read_le(bytes, at + 8, 2));
  fields.crc = read_le(bytes, at + 10, 4);
  fields.compressed = read_le(bytes, at + 14, 4);
  fields.uncompressed = read_le(bytes, at + 18, 4);
  fields.extra = static_cast<std::uint16_t>(read_le(bytes, at + 24, 2));
  return fields;
}

// Reads the archive; ADD_FAILURE on every structural mismatch.
inline ReadArchive read_zip(std::string_view bytes) {
  ReadArchive archive;
  // Must return here: the subtraction below is unsigned and would wrap for fewer than 22 bytes.
  if (bytes.size() < 22) {
    ADD_FAILURE() << "shorter than an end record";
    return archive;
  }
  const std::size_t end = bytes.size() - 22;  // no archive comment
  // The checks are EXPECT rather than ASSERT because a fatal assertion cannot be used in a
  // function that returns a value; reading goes on after a mismatch.
  EXPECT_EQ(read_le(bytes, end, 4), 0x06054b50u) << "end record signature";
  EXPECT_EQ(read_le(bytes, end + 4, 2), 0u);
  EXPECT_EQ(read_le(bytes, end + 6, 2), 0u);
  archive.disk_entries = static_cast<std::uint16_t>(read_le(bytes, end + 8, 2));
  archive.total_entries = static_cast<std::uint16_t>(read_le(bytes, end + 10, 2));
  archive.central_size = read_le(bytes, end + 12, 4);
  archive.central_offset = read_le(bytes, end + 16, 4);
  EXPECT_EQ(read_le(bytes, end + 20, 2), 0u) << "comment length";
  EXPECT_EQ(std::size_t{archive.central_offset} + archive.central_size, end) << "central directory ends at the end record";

  std::size_t at = archive.central_offset;
  std::size_t expected_local = 0;
  for (int index = 0; index < archive.total_entries; ++index) {
    ReadEntry entry;
    EXPECT_EQ(read_le(bytes, at, 4), 0x02014b50u) << "central signature of entry " << index;
    entry.made_by = static_cast<std::uint16_t>(read_le(bytes, at + 4, 2));
    entry.central = read_fields(bytes, at + 6);
    const std::uint32_t name_length = read_le(bytes, at + 28, 2);
    EXPECT_EQ(read_le(bytes, at + 32, 2), 0u) << "comment length";
    EXPECT_EQ(read_le(bytes, at + 34, 2), 0u) << "disk number start";
    EXPECT_EQ(read_le(bytes, at + 36, 2), 0u) << "internal attributes";
    EXPECT_EQ(read_le(bytes, at + 38, 4), 0u) << "external attributes";
    entry.offset = read_le(bytes, at + 42, 4);
    entry.name = std::string(bytes.substr(at + 46, name_length));
    // A central record is 46 fixed bytes plus name and extra field; its comment was expected to be
    // empty above.
    at += 46 + name_length + entry.central.extra;

    // The entries lie back to back from the start of the file, in central order.
    EXPECT_EQ(entry.offset, expected_local) << entry.name;
    const std::size_t local = entry.offset;
    EXPECT_EQ(read_le(bytes, local, 4), 0x04034b50u) << "local signature of " << entry.name;
    entry.local = read_fields(bytes, local + 4);
    const std::uint32_t local_name_length = read_le(bytes, local + 26, 2);
    EXPECT_EQ(bytes.substr(local + 30, local_name_length), entry.name);
    // Uses the local header's own name and extra lengths, since the format lets them differ from
    // the central ones.
    const std::size_t data_at = local + 30 + local_name_length + entry.local.extra;
    // The bytes are taken as they lie, without decompression, so they equal the original content
    // only for stored entries.
    entry.data = std::string(bytes.substr(data_at, entry.local.compressed));
    expected_local = data_at + entry.local.compressed;
    archive.entries.push_back(std::move(entry));
  }
  // With no entries the expected position is still 0, so the directory must then start at 0.
  EXPECT_EQ(expected_local, archive.central_offset) << "the central directory follows the last entry";
  EXPECT_EQ(at, end) << "central records fill the directory";
  return archive;
}

}  // namespace vaskel::testing
