/*
 * Checks the ZIP writer from three sides: its checksum against known values, its archives by
 * reading them back, and its size limits. Archives with entries go through read_zip, which adds
 * its own failures for a broken structure, and the tests then compare names, data and header
 * fields. The limits are computed by zip_archive_size from name and data lengths alone, and
 * write_stored_zip is expected to refuse with the same kind of error text.
 */
#include "reports/zip_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reports/zip_reader.h"

namespace vaskel {
namespace {

// The runs of 32 bytes are built with a count, because a literal with zero bytes would end at the
// first one. Bytes of 0xFF also catch a sign extension of char.
TEST(ZipCrc32Test, KnownVectors) {
  struct Case {
    std::string data;
    std::uint32_t crc;
  };
  const Case cases[] = {
      {"", 0x00000000},
      {"a", 0xE8B7BE43},
      {"abc", 0x352441C2},
      {"123456789", 0xCBF43926},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339},
      {std::string(32, '\0'), 0x190A55AD},
      {std::string(32, '\xFF'), 0xFF6CAB0B},
      {"双周例会汇报材料", 0x5698BC4A},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zip_crc32(c.data), c.crc) << c.data;
  }
}

TEST(ZipWriterTest, StoredEntriesWithUtf8NamesAndAgreeingHeaders) {
  // 70,000 bytes do not fit in 16 bits, so the size fields must be written at their full width.
  const std::string big(70'000, 'x');
  const std::vector<ZipEntry> entries = {{"a.txt", "hello"}, {"目录/名字.xml", "<x/>"}, {"empty", ""}, {"big", big}};
  const Result<std::string> archive = write_stored_zip(entries);
  ASSERT_TRUE(archive.ok()) << archive.error();

  const testing::ReadArchive read = testing::read_zip(*archive);
  EXPECT_EQ(read.disk_entries, 4);
  EXPECT_EQ(read.total_entries, 4);
  // Fatal, because the loop below indexes the read entries by the position of the written ones.
  ASSERT_EQ(read.entries.size(), 4u);
  for (std::size_t index = 0; index < entries.size(); ++index) {
    const testing::ReadEntry& entry = read.entries[index];
    SCOPED_TRACE(entry.name);
    EXPECT_EQ(entry.name, entries[index].name);
    EXPECT_EQ(entry.data, entries[index].data);
    const auto size = static_cast<std::uint32_t>(entries[index].data.size());
    // The values follow the field order of ZipHeaderFields. Both sizes are the same because the
    // data is stored uncompressed, and the time and date are constants, so equal input can give
    // equal headers.
    const testing::ZipHeaderFields expected{20, 0x0800, 0, 0, 0x0021, zip_crc32(entries[index].data), size, size, 0};
    EXPECT_EQ(entry.local, expected);
    EXPECT_EQ(entry.central, expected);
    EXPECT_EQ(entry.made_by, 20);
  }
}

TEST(ZipWriterTest, AnArchiveWithoutEntriesIsOnlyTheEndRecord) {
  const Result<std::string> archive = write_stored_zip({});
  ASSERT_TRUE(archive.ok());
  // The end record is 22 bytes: the signature and 18 zero bytes for the counts, size, offset and
  // comment length.
  EXPECT_EQ(*archive, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
}

// The 32-bit format's limits, checked from the sizes alone, so that no test needs 4 GiB.
TEST(ZipWriterTest, RefusesWhatTheFormatCannotHold) {
  struct Case {
    const char* name;
    std::vector<ZipEntrySize> entries;
    const char* error;  // nullptr: accepted
  };
  // The name is stored in both headers, so a 2-byte name adds 4 bytes to these 98. Data of
  // 0xFFFFFFFE - 98 - 4 bytes therefore reaches the limit exactly, and subtracting 3 instead goes
  // one byte past it.
  const std::uint64_t overhead = 30 + 46 + 22;  // headers of one entry and the end record
  const Case cases[] = {
      {"the longest name", {{0xFFFF, 0}}, nullptr},
      {"a name one byte longer", {{0x10000, 0}}, "ZIP 条目名过长：65536 字节"},
      {"65534 entries", std::vector<ZipEntrySize>(0xFFFE, {1, 0}), nullptr},
      {"65535 entries, the ZIP64 mark", std::vector<ZipEntrySize>(0xFFFF, {1, 0}), "ZIP 条目过多：65535 个（上限 65534 个）"},
      {"an archive of 0xFFFFFFFE bytes", {{2, 0xFFFFFFFEull - overhead - 4}}, nullptr},
      {"one byte more", {{2, 0xFFFFFFFEull - overhead - 3}}, "ZIP 文档过大：超出 4 GiB 上限"},
      {"one entry of 5 GiB", {{5, 5ull << 30}}, "ZIP 文档过大：单个条目 5368709120 字节，超出 4 GiB 上限"},
      {"entries below the limit that add up past it", {{1, 3ull << 30}, {1, 3ull << 30}}, "ZIP 文档过大：超出 4 GiB 上限"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<std::uint64_t> size = zip_archive_size(c.entries);
    if (c.error) {
      ASSERT_FALSE(size.ok());
      EXPECT_EQ(size.error(), c.error);
    } else {
      EXPECT_TRUE(size.ok()) << size.error();
    }
  }
  // The loop only checks that this size is accepted; here the returned total itself must match.
  EXPECT_EQ(*zip_archive_size(std::vector<ZipEntrySize>{{2, 0xFFFFFFFEull - overhead - 4}}), 0xFFFFFFFEull);
}

TEST(ZipWriterTest, RefusalWritesNothing) {
  const std::string long_name(0x10000, 'n');
  // The first entry is valid, so the refusal has to come from the second one and still cover the
  // whole archive.
  const Result<std::string> archive = write_stored_zip(std::vector<ZipEntry>{{"ok", "data"}, {long_name, "x"}});
  ASSERT_FALSE(archive.ok());
  EXPECT_EQ(archive.error(), "ZIP 条目名过长：65536 字节");

  // The largest entry count is written and read back.
  std::vector<ZipEntry> many(0xFFFE, ZipEntry{"e", ""});
  const Result<std::string> full = write_stored_zip(many);
  ASSERT_TRUE(full.ok());
  EXPECT_EQ(testing::read_zip(*full).total_entries, 0xFFFE);
  many.push_back(ZipEntry{"e", ""});
  EXPECT_FALSE(write_stored_zip(many).ok());
}

}  // namespace
}  // namespace vaskel
