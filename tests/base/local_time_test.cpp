/*
 * Checks the calendar arithmetic and the conversions between local time and instants, which are
 * milliseconds since 1970 in UTC. The calendar tests need no time zone; the others set one before
 * they convert, because the conversions follow the zone in force at the call. Many expected values
 * sit at New York's clock changes of 2024, where a local time may be missing or occur twice.
 */
#include "base/local_time.h"

#include <gtest/gtest.h>

#include "base/clock.h"
#include "base/scoped_time_zone.h"

namespace vaskel {
namespace {

using testing::kMidnightGapZone;
using testing::ScopedTimeZone;

TEST(CivilDateTest, DaysFromCivilKnownDates) {
  struct Row {
    CivilDate date;
    std::int64_t days;
    // Counts from 0 for Sunday, so day 0, a Thursday, is 4. It equals days + 4 modulo 7, brought
    // into 0 to 6: for day -719468 the C++ remainder is -4, and adding 7 gives the 3 in the table.
    // The rows before 1970 catch a missing correction.
    int weekday;
  };
  const Row rows[] = {
      {{1970, 1, 1}, 0, 4},          // a Thursday
      {{1969, 12, 31}, -1, 3},
      {{1969, 12, 28}, -4, 0},
      {{2000, 2, 29}, 11016, 2},
      {{2000, 3, 1}, 11017, 3},
      {{2024, 3, 1}, 19783, 5},
      {{2100, 1, 1}, 47482, 5},
      {{1, 1, 1}, -719162, 1},
      {{0, 3, 1}, -719468, 3},
      {{-1, 12, 31}, -719529, 5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.date.year << "-" << row.date.month << "-" << row.date.day);
    EXPECT_EQ(days_from_civil(row.date), row.days);
    EXPECT_EQ(civil_from_days(row.days), row.date);
    EXPECT_EQ(weekday(row.date), row.weekday);
  }
}

TEST(CivilDateTest, EveryDayFollowsTheOneBefore) {
  // The walk covers about 2190 years on each side of 1970, more than ten full 400-year cycles of
  // the calendar. ASSERT stops it at the first bad day instead of reporting up to 1.6 million.
  CivilDate previous = civil_from_days(-800000);
  for (std::int64_t days = -799999; days <= 800000; ++days) {
    const CivilDate date = civil_from_days(days);
    ASSERT_TRUE(is_valid_date(date)) << days;
    ASSERT_EQ(days_from_civil(date), days);
    ASSERT_EQ(add_days(previous, 1), date);
    ASSERT_LT(previous, date);
    previous = date;
  }
}

TEST(CivilDateTest, MonthLengthsAndValidity) {
  EXPECT_EQ(days_in_month(2024, 2), 29);
  EXPECT_EQ(days_in_month(2023, 2), 28);
  // 1900 is divisible by 100 but not by 400, so it is no leap year; 2000 is divisible by 400 and
  // is one.
  EXPECT_EQ(days_in_month(1900, 2), 28);
  EXPECT_EQ(days_in_month(2000, 2), 29);
  EXPECT_EQ(days_in_month(2024, 4), 30);
  EXPECT_EQ(days_in_month(2024, 12), 31);
  // A month outside 1 to 12 has length 0.
  EXPECT_EQ(days_in_month(2024, 0), 0);
  EXPECT_EQ(days_in_month(2024, 13), 0);
  EXPECT_TRUE(is_valid_date({2024, 2, 29}));
  EXPECT_FALSE(is_valid_date({2023, 2, 29}));
  EXPECT_FALSE(is_valid_date({2024, 4, 31}));
  EXPECT_FALSE(is_valid_date({2024, 1, 0}));
}

TEST(LocalTimeTest, OffsetsFollowTheZoneAndTheInstant) {
  ScopedTimeZone zone("Asia/Shanghai");
  EXPECT_EQ(local_offset_seconds_at(1709280000000), 8 * 3600);
  // The new zone must count from the next call on; an offset remembered from Shanghai would fail
  // here.
  zone.set("UTC");
  EXPECT_EQ(local_offset_seconds_at(1709280000000), 0);
  zone.set("America/New_York");
  EXPECT_EQ(local_offset_seconds_at(1704067200000), -5 * 3600);  // 2024-01-01
  EXPECT_EQ(local_offset_seconds_at(1719792000000), -4 * 3600);  // 2024-07-01
  // The change itself: 2024-03-10T07:00:00Z is 03:00 EDT, a millisecond earlier 01:59:59.999 EST.
  EXPECT_EQ(local_offset_seconds_at(1710054000000), -4 * 3600);
  // Rounding to the nearest second would land on the change itself and give -4 hours.
  EXPECT_EQ(local_offset_seconds_at(1710053999999), -5 * 3600);
}

TEST(LocalTimeTest, CurrentOffsetReadsTheInstalledClock) {
  ScopedTimeZone zone("America/New_York");
  FakeClock winter(1704067200000);
  {
    ScopedClock installed(winter);
    EXPECT_EQ(current_local_offset_seconds(), -5 * 3600);
    // The clock moves while it stays installed, so the offset has to be worked out from the clock
    // again at each call.
    winter.set_wall_ms(1719792000000);
    EXPECT_EQ(current_local_offset_seconds(), -4 * 3600);
  }
}

TEST(LocalTimeTest, FieldsOfAnInstant) {
  ScopedTimeZone zone("America/New_York");
  const std::optional<LocalFields> before = local_fields_at(1710053999999);
  ASSERT_TRUE(before);
  EXPECT_EQ(before->time, (LocalDateTime{{2024, 3, 10}, 1, 59, 59}));
  EXPECT_EQ(before->millisecond, 999);
  EXPECT_EQ(before->weekday, 0);
  EXPECT_EQ(before->offset_seconds, -5 * 3600);
  const std::optional<LocalFields> after = local_fields_at(1710054000000);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->time, (LocalDateTime{{2024, 3, 10}, 3, 0, 0}));

  zone.set("UTC");
  // Instants before 1970 must round down: -1 ms is second -1 plus 999 ms. Division that truncates
  // toward zero would give second 0 and millisecond -1.
  const std::optional<LocalFields> epoch_minus_one = local_fields_at(-1);
  ASSERT_TRUE(epoch_minus_one);
  EXPECT_EQ(epoch_minus_one->time, (LocalDateTime{{1969, 12, 31}, 23, 59, 59}));
  EXPECT_EQ(epoch_minus_one->millisecond, 999);
  EXPECT_EQ(epoch_minus_one->weekday, 3);
}

struct ResolutionRow {
  const char* zone;
  LocalDateTime time;
  // For kUnique both instants below are equal.
  LocalTimeKind kind;
  // In a gap this reads the time with the offset in force after the change. 02:30 in New York at
  // -4 hours is 06:30Z, which clocks there show as 01:30.
  std::int64_t earlier_ms;
  // In a gap this uses the offset from before the change: 02:30 at -5 hours is 07:30Z, shown as
  // 03:30. In an overlap the two fields are the two real occurrences, an hour apart in these rows.
  std::int64_t later_ms;
};

TEST(LocalTimeTest, ResolvesUniqueGapAndOverlap) {
  const ResolutionRow rows[] = {
      {"Asia/Shanghai", {{2024, 3, 1}, 16, 0, 0}, LocalTimeKind::kUnique, 1709280000000, 1709280000000},
      {"UTC", {{2024, 3, 1}, 8, 0, 0}, LocalTimeKind::kUnique, 1709280000000, 1709280000000},
      // New York, spring: 02:00-02:59 does not exist on 2024-03-10.
      {"America/New_York", {{2024, 3, 10}, 1, 59, 59}, LocalTimeKind::kUnique, 1710053999000, 1710053999000},
      {"America/New_York", {{2024, 3, 10}, 2, 0, 0}, LocalTimeKind::kGap, 1710050400000, 1710054000000},
      {"America/New_York", {{2024, 3, 10}, 2, 30, 0}, LocalTimeKind::kGap, 1710052200000, 1710055800000},
      {"America/New_York", {{2024, 3, 10}, 3, 0, 0}, LocalTimeKind::kUnique, 1710054000000, 1710054000000},
      // New York, autumn: 01:00-01:59 occurs twice on 2024-11-03, first in EDT.
      {"America/New_York", {{2024, 11, 3}, 0, 59, 0}, LocalTimeKind::kUnique, 1730609940000, 1730609940000},
      {"America/New_York", {{2024, 11, 3}, 1, 30, 0}, LocalTimeKind::kOverlap, 1730611800000, 1730615400000},
      {"America/New_York", {{2024, 11, 3}, 2, 0, 0}, LocalTimeKind::kUnique, 1730617200000, 1730617200000},
      // A zone whose spring change skips midnight.
      {kMidnightGapZone, {{2024, 3, 10}, 0, 0, 0}, LocalTimeKind::kGap, 1710043200000, 1710046800000},
      {kMidnightGapZone, {{2024, 3, 10}, 1, 0, 0}, LocalTimeKind::kUnique, 1710046800000, 1710046800000},
      {kMidnightGapZone, {{2024, 3, 9}, 0, 0, 0}, LocalTimeKind::kUnique, 1709960400000, 1709960400000},
      {kMidnightGapZone, {{2024, 11, 3}, 0, 0, 0}, LocalTimeKind::kOverlap, 1730606400000, 1730610000000},
  };
  // In the zone that skips midnight, the later instant of the missing 00:00 equals that of 01:00,
  // the first moment of that day.
  for (const ResolutionRow& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.zone << " " << row.time.date.month << "-" << row.time.date.day << " "
                                      << row.time.hour << ":" << row.time.minute);
    ScopedTimeZone zone(row.zone);
    const LocalResolution resolution = resolve_local_time(row.time);
    EXPECT_EQ(resolution.kind, row.kind);
    EXPECT_EQ(resolution.earlier_ms, row.earlier_ms);
    EXPECT_EQ(resolution.later_ms, row.later_ms);
    // local_time_to_ms does not choose between two instants: it gives a value only for a time that
    // occurs exactly once.
    EXPECT_EQ(local_time_to_ms(row.time).has_value(), row.kind == LocalTimeKind::kUnique);
  }
}

TEST(LocalTimeTest, ResolvedInstantShowsTheSameFields) {
  ScopedTimeZone zone("America/New_York");
  // Every hour of 2024 that the zone shows exactly once maps back onto itself.
  for (CivilDate date{2024, 1, 1}; date.year == 2024; date = add_days(date, 1)) {
    for (int hour = 0; hour < 24; ++hour) {
      // Minutes and seconds are not zero, so a conversion that dropped them would show.
      const LocalDateTime time{date, hour, 15, 30};
      const std::optional<std::int64_t> instant = local_time_to_ms(time);
      // Skips 02:15:30 on 10 March, which does not exist, and 01:15:30 on 3 November, which occurs
      // twice.
      if (!instant) continue;
      const std::optional<LocalFields> fields = local_fields_at(*instant);
      ASSERT_TRUE(fields);
      ASSERT_EQ(fields->time, time);
    }
  }
}

TEST(LocalTimeTest, FormatsLocalStamps) {
  ScopedTimeZone zone("Asia/Shanghai");
  // The name a file quarantined at 16:00:00 local time on 1 March 2024 carries.
  EXPECT_EQ(local_stamp(1709280000000), "20240301-160000");
  EXPECT_EQ(format_local_time(1709280000000, "%m-%d %H:%M"), "03-01 16:00");
  zone.set("UTC");
  // The same instant gives another stamp in another zone, with the hour padded to two digits.
  EXPECT_EQ(local_stamp(1709280000000), "20240301-080000");
}

}  // namespace
}  // namespace vaskel
