/*
 * Checks the time-text functions against tables of inputs and expected results: reading texts into
 * Unix milliseconds, writing them back, comparing two texts, cutting a prefix and reading calendar
 * dates. Local times depend on the process zone, so the tests that read them pin it with
 * ScopedTimeZone and get the old zone back at the end of the scope. Parse results go through a
 * cache shared by the whole process, which is why the zone tables empty it before they run. The
 * cache tests also count its entries, so their fixture empties it before and after each of them.
 */
#include "store/time_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "base/scoped_time_zone.h"

namespace vaskel {
namespace {

using testing::kMidnightGapZone;
using testing::ScopedTimeZone;

// Many expected values are this instant moved by an offset: 08:00 in Shanghai is 8 h = 28800000 ms
// earlier, 1709251200000.
constexpr std::int64_t kMarchFirst8Utc = 1709280000000;  // 2024-03-01T08:00:00Z

struct ParseRow {
  const char* text;
  // nullopt means the text must be refused. Zero and negative numbers are real instants, so they
  // cannot stand for failure.
  std::optional<std::int64_t> expected;
};

// The caller sets the zone and empties the cache first. EXPECT rather than ASSERT lets the
// remaining rows run after a mismatch, and the quoted text in the trace makes blanks visible.
void expect_parses(const std::vector<ParseRow>& rows) {
  for (const ParseRow& row : rows) {
    SCOPED_TRACE(::testing::Message() << "text \"" << row.text << "\"");
    EXPECT_EQ(parse_time_ms(row.text), row.expected);
  }
}

// Texts with their own zone read the same whatever the local zone.
TEST(ParseTimeMsTest, TextsWithAZoneIgnoreTheLocalZone) {
  // The offset is subtracted from the written time: 13:30 at +05:30 is 08:00 UTC. Fractions are
  // cut to milliseconds, not rounded (.1239 gives 123), and count forward even before 1970:
  // 23:59:59 is -1000, so .5 more gives -500.
  const std::vector<ParseRow> rows = {
      {"2024-03-01T08:00:00Z", kMarchFirst8Utc},
      {" 2024-03-01T08:00:00.1239Z ", kMarchFirst8Utc + 123},
      {"\xE3\x80\x80\t2024-03-01T08:00:00.5Z\n", kMarchFirst8Utc + 500},  // U+3000 and ASCII blanks
      {"2024-03-01 08:00:00+08:00", 1709251200000},
      {"2024-03-01t08:00:00z", kMarchFirst8Utc},
      {"2024-03-01T03:00:00-05:00", kMarchFirst8Utc},
      {"2024-03-01T03:00:00\xE2\x88\x92" "05:00", kMarchFirst8Utc},  // U+2212 minus sign
      {"2024-03-01T13:30:00+05:30", kMarchFirst8Utc},
      {"2024-03-01T08:00:00.123456789987Z", kMarchFirst8Utc + 123},
      {"2024-03-01T08:00:00.9+23:59", kMarchFirst8Utc - (23 * 3600 + 59 * 60) * 1000 + 900},
      {"2016-12-31T23:59:60Z", 1483228800000},  // a leap second reads as one second past 59
      {"1969-12-31T23:59:59.5Z", -500},
      {"0000-01-01T00:00:00Z", -62167219200000},
      {"9999-12-31T23:59:59.999Z", 253402300799999},
      // Not RFC 3339 and no wall-clock form takes the zone letter.
      {"2024-03-01T08:00Z", std::nullopt},
      {"2024-03-01T08:00:00+24:00", std::nullopt},
      {"2024-03-01T08:00:00+08:60", std::nullopt},
      {"2024-03-01T08:00:00+0800", std::nullopt},
      {"2024-03-01T08:00:00+8:00", std::nullopt},
      {"2024-03-01T08:00:00.Z", std::nullopt},
      {"2024-03-01T08:00:00Z junk", std::nullopt},
      {"2024-02-30T08:00:00Z", std::nullopt},
      {"2024-03-01T24:00:00Z", std::nullopt},
      {"2024-03-01T08:60:00Z", std::nullopt},
      {"2024-03-01T08:00:61Z", std::nullopt},
      {"2024-03-01X08:00:00Z", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"tomorrow", std::nullopt},
      {"1709280000000", std::nullopt},
  };
  for (const char* zone_name : {"UTC", "Asia/Shanghai", "America/New_York", kMidnightGapZone}) {
    SCOPED_TRACE(zone_name);
    ScopedTimeZone zone(zone_name);
    // Without this a later pass could be answered from entries of an earlier one. New York and the
    // midnight-gap zone are both five hours behind UTC in early March 2024, and the cache does not
    // tell zones apart by name.
    clear_time_parse_cache_for_test();
    expect_parses(rows);
  }
}

TEST(ParseTimeMsTest, WallClockTextsAreLocalTime) {
  ScopedTimeZone zone("Asia/Shanghai");
  clear_time_parse_cache_for_test();
  // Shanghai is 8 h ahead, so 16:00 there is 08:00 UTC, and a bare date means 00:00 local, which
  // is 16:00 UTC on the day before.
  expect_parses({
      {"2024-03-01T08:00:00", 1709251200000},
      {"2024-03-01T08:00", 1709251200000},
      {"2024-03-01 08:00", 1709251200000},
      {"2024-03-01 08:00:00", 1709251200000},
      {"2024-03-01T08:00:00.25", 1709251200250},
      {"2024-03-01T08:00:00.1239", 1709251200123},
      {"2024-03-01 16:00", kMarchFirst8Utc},
      {"2024-03-01", 1709222400000},  // local midnight
      {" 2024-03-01 ", 1709222400000},
      {"2024-3-1", 1709222400000},    // one-digit fields are read too
      {"2024-03-01T8:05", 1709251500000},
      // The space forms carry no fraction.
      {"2024-03-01 08:00:00.5", std::nullopt},
      {"2024-03-01T08:00:00.", std::nullopt},
      {"2024-03-01T08", std::nullopt},
      {"2024-03-01T24:00", std::nullopt},
      {"2024-02-30", std::nullopt},
      {"2024-02-30T08:00", std::nullopt},
      {"next week", std::nullopt},
  });
  // The cache is deliberately not emptied here: both texts were just read under Shanghai, and each
  // must now come out 28800000 ms later instead of repeating the cached answer.
  zone.set("UTC");
  expect_parses({
      {"2024-03-01T08:00", kMarchFirst8Utc},
      {"2024-03-01", 1709251200000},
  });
}

// The offset in force at the text's own instant counts, not today's; times the zone skips
// or shows twice give no instant.
TEST(ParseTimeMsTest, NewYorkChangeDays) {
  ScopedTimeZone zone("America/New_York");
  clear_time_parse_cache_for_test();
  // In spring 01:59:59 is still at -5 h and 03:00 already at -4 h, so their instants lie only 1000
  // ms apart. In autumn 00:59 and 02:00 lie 7260000 ms apart, 121 minutes, because the hour
  // between them runs twice.
  expect_parses({
      {"2024-01-15T12:00", 1705338000000},  // EST
      {"2024-07-15T12:00", 1721059200000},  // EDT
      // Spring, 2024-03-10: 02:00 jumps to 03:00.
      {"2024-03-10", 1710046800000},
      {"2024-03-10T01:59:59", 1710053999000},
      {"2024-03-10T01:59:59.999", 1710053999999},
      {"2024-03-10T02:00", std::nullopt},
      {"2024-03-10T02:30:00", std::nullopt},
      {"2024-03-10 02:59", std::nullopt},
      {"2024-03-10T03:00", 1710054000000},
      // Autumn, 2024-11-03: 01:00-01:59 comes twice.
      {"2024-11-03", 1730606400000},
      {"2024-11-03T00:59", 1730609940000},
      {"2024-11-03T01:00", std::nullopt},
      {"2024-11-03 01:30:00", std::nullopt},
      {"2024-11-03T02:00", 1730617200000},
  });
}

TEST(ParseTimeMsTest, DateWithoutLocalMidnight) {
  ScopedTimeZone zone(kMidnightGapZone);
  clear_time_parse_cache_for_test();
  // A bare date needs exactly one local midnight. From midnight on March 9 to 01:00 on March 10 is
  // 86400000 ms, so 01:00 is the first moment of that day, and the next midnight follows after
  // only 23 hours.
  expect_parses({
      {"2024-03-09", 1709960400000},
      {"2024-03-10", std::nullopt},  // the clock jumps from 23:59:59 to 01:00
      {"2024-03-10T00:30", std::nullopt},
      {"2024-03-10T01:00", 1710046800000},
      {"2024-03-11", 1710129600000},
      {"2024-11-03", std::nullopt},  // midnight comes twice
      {"2024-11-03T01:00", 1730613600000},
  });
}

// The cache outlives a single test, and these tests expect exact entry counts. Emptying it on both
// sides keeps entries of other tests out of the counts and leaves none behind.
class ParseCacheTest : public ::testing::Test {
 protected:
  void SetUp() override { clear_time_parse_cache_for_test(); }
  void TearDown() override { clear_time_parse_cache_for_test(); }
};

TEST_F(ParseCacheTest, FailuresAreCachedUnderTheTrimmedText) {
  ScopedTimeZone zone("UTC");
  EXPECT_EQ(parse_time_ms("tomorrow"), std::nullopt);
  EXPECT_EQ(time_parse_cache_size_for_test(), 1u);
  // Trimming turns this into "tomorrow", which is already stored, so it adds no entry. The empty
  // and the all-blank text below likewise share one entry, which makes two in total.
  EXPECT_EQ(parse_time_ms("  tomorrow\t"), std::nullopt);
  EXPECT_EQ(parse_time_ms(""), std::nullopt);
  EXPECT_EQ(parse_time_ms("   "), std::nullopt);
  EXPECT_EQ(time_parse_cache_size_for_test(), 2u);
}

TEST_F(ParseCacheTest, ResultMovesWhenTheZoneChanges) {
  ScopedTimeZone zone("Asia/Shanghai");
  EXPECT_EQ(parse_time_ms("2024-03-01T08:00"), 1709251200000);
  EXPECT_EQ(parse_time_ms("2024-03-01"), 1709222400000);
  // This text carries its own zone but still takes an entry, because without the three fraction
  // digits it is not in the stored form that skips the cache.
  EXPECT_EQ(parse_time_ms("2024-03-01T08:00:00Z"), kMarchFirst8Utc);
  EXPECT_EQ(time_parse_cache_size_for_test(), 3u);
  zone.set("UTC");
  EXPECT_EQ(parse_time_ms("2024-03-01T08:00"), kMarchFirst8Utc);
  // The store dropped every entry made under the old offset.
  EXPECT_EQ(time_parse_cache_size_for_test(), 1u);
  // An entry left over from Shanghai would answer 1709222400000, eight hours too early.
  EXPECT_EQ(parse_time_ms("2024-03-01"), 1709251200000);
}

// The cache keys on the offset in force now (the installed clock), not on the zone name: a
// zone with the same current offset reuses entries; a clock that crosses a change does not.
TEST_F(ParseCacheTest, EntriesAreKeyedOnTheCurrentOffset) {
  FakeClock summer(1719792000000);  // 2024-07-01, New York on EDT (-4 h)
  // The clock has to be installed before the first parse, since it decides which offset counts as
  // current and so which entries may be reused.
  ScopedClock installed(summer);
  ScopedTimeZone zone("America/New_York");
  EXPECT_EQ(parse_time_ms("2024-03-01T08:00"), 1709298000000);  // 08:00 EST
  EXPECT_EQ(parse_time_ms("2024-07-01T08:00"), 1719835200000);
  zone.set("XXX4");  // a fixed -4 h zone: the current offset is unchanged
  // Read afresh in this zone, 08:00 would be 12:00 UTC, 1709294400000. Getting the New York answer
  // of 13:00 UTC shows that the entry was reused.
  EXPECT_EQ(parse_time_ms("2024-03-01T08:00"), 1709298000000) << "served from the cache";
  EXPECT_EQ(time_parse_cache_size_for_test(), 2u);

  zone.set("America/New_York");
  // Going back to New York alone keeps the offset at -4 h; moving the clock into winter changes it
  // to -5 h. The March text still means the same instant, so only the entry count below shows that
  // it was parsed again and the old entries dropped.
  summer.set_wall_ms(1704067200000);  // 2024-01-01, EST (-5 h)
  EXPECT_EQ(parse_time_ms("2024-03-01T08:00"), 1709298000000);
  EXPECT_EQ(time_parse_cache_size_for_test(), 1u);
}

TEST_F(ParseCacheTest, FullCacheIsDroppedWholeAtTheNextStore) {
  ScopedTimeZone zone("UTC");
  char text[32];
  for (int i = 0; i < 512; ++i) {
    // Ending in +00:00 instead of Z keeps these texts out of the stored form, which would never
    // enter the cache. The changing milliseconds make all 512 texts distinct, and each needs 29
    // characters plus the terminator, which fits the buffer.
    std::snprintf(text, sizeof text, "2024-01-01T00:00:00.%03d+00:00", i);
    ASSERT_EQ(parse_time_ms(text), 1704067200000 + i);
  }
  EXPECT_EQ(time_parse_cache_size_for_test(), 512u);
  // A hit stores nothing, so the full cache stays.
  EXPECT_EQ(parse_time_ms("2024-01-01T00:00:00.007+00:00"), 1704067200007);
  EXPECT_EQ(time_parse_cache_size_for_test(), 512u);
  // The 513th distinct text finds the cache full, so everything goes and only this entry remains.
  // The .007 text was among those dropped, so reading it again below stores a second entry.
  EXPECT_EQ(parse_time_ms("2024-01-02"), 1704153600000);
  EXPECT_EQ(time_parse_cache_size_for_test(), 1u);
  EXPECT_EQ(parse_time_ms("2024-01-01T00:00:00.007+00:00"), 1704067200007);
  EXPECT_EQ(time_parse_cache_size_for_test(), 2u);
}

// The stored form is read straight, never through the cache, and means what the full parser
// reads in it; near misses take the full parser and are cached like any other text.
TEST_F(ParseCacheTest, StoredFormBypassesTheCache) {
  const struct {
    const char* text;
    std::optional<std::int64_t> stored;  // parse_stored_time_text
    std::optional<std::int64_t> parsed;  // parse_time_ms in Asia/Shanghai
    std::size_t cached;                  // entries parse_time_ms leaves in the cache
  } rows[] = {
      {"2024-03-01T08:00:00.000Z", kMarchFirst8Utc, kMarchFirst8Utc, 0},
      {"0000-01-01T00:00:00.000Z", -62167219200000, -62167219200000, 0},
      {"9999-12-31T23:59:59.999Z", 253402300799999, 253402300799999, 0},
      {"1969-12-31T23:59:59.500Z", -500, -500, 0},
      {"2024-02-29T23:59:59.999Z", 1709251199999, 1709251199999, 0},
      {" 2024-03-01T08:00:00.000Z	", std::nullopt, kMarchFirst8Utc, 0},  // trimmed first
      {"2016-12-31T23:59:60.000Z", std::nullopt, 1483228800000, 1},      // leap second
      {"2024-03-01t08:00:00.000z", std::nullopt, kMarchFirst8Utc, 1},
      {"2024-03-01T08:00:00.00Z", std::nullopt, kMarchFirst8Utc, 1},
      {"2024-03-01 08:00:00.000Z", std::nullopt, kMarchFirst8Utc, 1},
      {"2023-02-29T08:00:00.000Z", std::nullopt, std::nullopt, 1},
      {"2024-03-01T24:00:00.000Z", std::nullopt, std::nullopt, 1},
      {"2024-03-01T08:60:00.000Z", std::nullopt, std::nullopt, 1},
      {"2024-03-01T08:00:00.0a0Z", std::nullopt, std::nullopt, 1},
      {"2024-03-01T08:00:00.000+", std::nullopt, std::nullopt, 1},
      {"+024-03-01T08:00:00.000Z", std::nullopt, std::nullopt, 1},
  };
  // A zone away from UTC exposes a Z text read as local time: the result would be eight hours off.
  ScopedTimeZone zone("Asia/Shanghai");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    // Emptied for each row so that the count belongs to that row alone. It is taken after both
    // calls, so a 0 also shows that parse_stored_time_text left nothing in the cache.
    clear_time_parse_cache_for_test();
    EXPECT_EQ(parse_stored_time_text(row.text), row.stored);
    EXPECT_EQ(parse_time_ms(row.text), row.parsed);
    EXPECT_EQ(time_parse_cache_size_for_test(), row.cached);
  }
}

TEST_F(ParseCacheTest, ConcurrentCallersAgree) {
  ScopedTimeZone zone("Asia/Shanghai");
  ASSERT_EQ(parse_time_ms("2024-03-01T08:00"), 1709251200000);  // loads the zone before the threads start
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop changes it while the threads run; wrong is shared by
    // reference and therefore atomic.
    threads.emplace_back([&wrong, t] {
      char text[32];
      for (int i = 0; i < 2000; ++i) {
        // Each thread walks the seconds t, t + 7, t + 14 and so on below 700, which gives 100
        // texts read 20 times each, a mix of first reads and repeats. Second 65 is written as
        // 08:01:05.
        const int second = (i * 7 + t) % 700;
        std::snprintf(text, sizeof text, "2024-03-01T08:%02d:%02d", second / 60, second % 60);
        // A nullopt result also differs from the number, so a refused text counts as wrong too.
        if (parse_time_ms(text) != 1709251200000 + second * 1000) ++wrong;
      }
    });
  }
  // Joining comes before the counter is read and before the zone is restored at the end of the
  // test, so no thread parses under another zone.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_LE(time_parse_cache_size_for_test(), kTimeParseCacheLimit);
}

TEST(FormatMsIsoTest, WritesStoredTimeTexts) {
  // Negative times round down to the earlier second: -1001 is 23:59:58 plus 999 ms, not 23:59:59
  // minus something. Years outside 0000 to 9999 get a sign, and the two extreme integers give the
  // text of the epoch.
  const struct {
    std::int64_t ms;
    const char* text;
  } rows[] = {
      {0, "1970-01-01T00:00:00.000Z"},
      {-1, "1969-12-31T23:59:59.999Z"},
      {-1000, "1969-12-31T23:59:59.000Z"},
      {-1001, "1969-12-31T23:59:58.999Z"},
      {kMarchFirst8Utc, "2024-03-01T08:00:00.000Z"},
      {kMarchFirst8Utc + 123, "2024-03-01T08:00:00.123Z"},
      {951782400000, "2000-02-29T00:00:00.000Z"},
      {4102444800000, "2100-01-01T00:00:00.000Z"},
      {-62167219200000, "0000-01-01T00:00:00.000Z"},
      {253402300799999, "9999-12-31T23:59:59.999Z"},
      {253402300800000, "+10000-01-01T00:00:00.000Z"},
      {-62167219200001, "-0001-12-31T23:59:59.999Z"},
      {INT64_MAX, "1970-01-01T00:00:00.000Z"},
      {INT64_MIN, "1970-01-01T00:00:00.000Z"},
  };
  for (const auto& row : rows) EXPECT_EQ(format_ms_iso(row.ms), row.text) << row.ms;
}

TEST(FormatMsIsoTest, ParsesBackToTheSameInstant) {
  ScopedTimeZone zone("America/New_York");
  // The step is about 31 years and not a whole number of seconds, so some 320 samples vary in
  // date, time of day and milliseconds. The range stays within four-digit years, which keeps each
  // text at 24 characters.
  for (std::int64_t ms = -62167219200000; ms < 253402300799999; ms += 987654321987) {
    const std::string text = format_ms_iso(ms);
    ASSERT_EQ(text.size(), 24u) << text;
    ASSERT_EQ(parse_time_ms(text), ms) << text;
  }
}

TEST(CompareTimeStringsTest, InstantsWhenBothParseElseBytes) {
  // When both texts parse, the instants decide: 09:00+08:00 is 01:00 UTC and so comes before
  // 02:00Z, although its bytes sort after it. Otherwise the raw bytes decide, and a text that is a
  // prefix of the other is less.
  const struct {
    const char* a;
    const char* b;
    // Weak rather than strong ordering, because equivalent texts need not be equal: the same
    // instant can be written in several ways.
    std::weak_ordering expected;
  } rows[] = {
      {"2024-01-01T00:00:00Z", "2024-01-01T08:00:00+08:00", std::weak_ordering::equivalent},
      {"2024-01-01T00:00:00.000Z", " 2024-01-01T00:00:00Z", std::weak_ordering::equivalent},
      {"2024-01-01T00:00:00.001Z", "2024-01-01T00:00:00Z", std::weak_ordering::greater},
      {"2024-01-01T09:00:00+08:00", "2024-01-01T02:00:00Z", std::weak_ordering::less},
      {"abc", "abd", std::weak_ordering::less},
      {"abc", "abc", std::weak_ordering::equivalent},
      {"", "a", std::weak_ordering::less},
      {"ab", "abc", std::weak_ordering::less},
      {" abc", "abc", std::weak_ordering::less},      // raw texts, not trimmed
      {"\xE4\xB8\xAD", "z", std::weak_ordering::greater},  // bytes compare unsigned
      // One side unparsable: bytewise, even though the parsable one is an earlier instant.
      {"2024-01-01T09:00:00+08:00", "2024-01-01T02:00:00", std::weak_ordering::greater},
      {"2024-06-01T00:00:00Z", "bad", std::weak_ordering::less},
      {"", "2024-01-01T00:00:00Z", std::weak_ordering::less},
  };
  ScopedTimeZone zone("Asia/Shanghai");
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::Message() << "\"" << row.a << "\" vs \"" << row.b << "\"");
    EXPECT_EQ(compare_time_strings(row.a, row.b), row.expected);
  }
}

TEST(TimePrefix19Test, CutsAtNineteenBytesOnACharacterBoundary) {
  // A character that would cross the 19-byte limit is left out whole. With 18 ASCII bytes before a
  // three-byte character the result is 18 bytes long; with 17 before it, 17.
  const struct {
    std::string_view text;
    std::string_view expected;
  } rows[] = {
      {"2024-03-01T08:00:00.000Z", "2024-03-01T08:00:00"},
      {"2024-03-01T08:00:00", "2024-03-01T08:00:00"},
      {"2024-03-01", "2024-03-01"},
      {"", ""},
      {"2024-03-01T08:00:0\xE4\xB8\xAD", "2024-03-01T08:00:0"},          // the 19th byte starts a character
      {"2024-03-01T08:00:\xE4\xB8\xAD\xE6\x96\x87", "2024-03-01T08:00:"},  // 19th byte inside a character
  };
  for (const auto& row : rows) EXPECT_EQ(time_prefix_19(row.text), row.expected) << row.text;
}

TEST(ParseYmdDateTest, ReadsWholeCalendarDates) {
  // The whole text must be a date: four year digits, then a month and a day of one or two digits.
  // The day is checked against its month, with century leap years: 2000 has a February 29, 1900
  // has none.
  const struct {
    const char* text;
    std::optional<CivilDate> expected;
  } rows[] = {
      {"2024-03-31", CivilDate{2024, 3, 31}},
      {"2024-02-29", CivilDate{2024, 2, 29}},
      {"2000-02-29", CivilDate{2000, 2, 29}},
      {"0000-01-01", CivilDate{0, 1, 1}},
      {"2024-3-5", CivilDate{2024, 3, 5}},
      {"2023-02-29", std::nullopt},
      {"1900-02-29", std::nullopt},
      {"2024-02-30", std::nullopt},
      {"2024-04-31", std::nullopt},
      {"2024-13-01", std::nullopt},
      {"2024-00-10", std::nullopt},
      {"2024-01-00", std::nullopt},
      {" 2024-03-31", std::nullopt},  // no trimming here
      {"2024-03-31T00:00", std::nullopt},
      {"24-03-31", std::nullopt},
      {"2024-003-01", std::nullopt},
      {"soon", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& row : rows) EXPECT_EQ(parse_ymd_date(row.text), row.expected) << row.text;
}

}  // namespace
}  // namespace vaskel
