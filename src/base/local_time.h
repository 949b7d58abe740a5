// Civil dates and the local time zone. The zone is the process's TZ (the system zone when
// unset), read through glibc; every function that consults the zone calls tzset() first, so a
// change of TZ (setenv in a test, or a new zone file) takes effect at the next call.
// Instants are milliseconds since the Unix epoch, like everywhere in the back end.
// Thread: safe to call from any thread; TZ itself must not be changed while others read it.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vaskel {

// A day of the proleptic Gregorian calendar. Only valid dates come out of the functions below.
struct CivilDate {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..days_in_month
  friend auto operator<=>(const CivilDate&, const CivilDate&) = default;
};

bool is_leap_year(int year);
int days_in_month(int year, int month);  // 0 when month is outside 1..12
bool is_valid_date(const CivilDate& date);

// Days since 1970-01-01 (negative before) and back. Exact for every int year.
std::int64_t days_from_civil(const CivilDate& date);
CivilDate civil_from_days(std::int64_t days);
CivilDate add_days(const CivilDate& date, std::int64_t days);

// 0 = Sunday .. 6 = Saturday.
int weekday(const CivilDate& date);

// A wall-clock reading: what a clock on the wall shows, in no particular zone.
struct LocalDateTime {
  CivilDate date;
  int hour = 0;    // 0..23
  int minute = 0;  // 0..59
  int second = 0;  // 0..59
  friend auto operator<=>(const LocalDateTime&, const LocalDateTime&) = default;
};

// The local civil fields of an instant.
struct LocalFields {
  LocalDateTime time;
  int millisecond = 0;        // 0..999
  int weekday = 0;            // 0 = Sunday
  std::int64_t offset_seconds = 0;  // local minus UTC at that instant
};

// The offset in force at an instant, local clock minus UTC clock, in whole seconds.
// 0 when the zone library cannot represent the instant.
std::int64_t local_offset_seconds_at(std::int64_t ms);

// The offset in force now (vaskel::clock()).
std::int64_t current_local_offset_seconds();

// The local fields of an instant; none when the zone library cannot represent it.
std::optional<LocalFields> local_fields_at(std::int64_t ms);

// How a wall-clock reading maps onto instants in the local zone.
enum class LocalTimeKind {
  kUnique,   // shown exactly once
  kGap,      // skipped by a forward change (spring): no instant shows it
  kOverlap,  // shown twice around a backward change (autumn)
};
struct LocalResolution {
  LocalTimeKind kind = LocalTimeKind::kUnique;
  // kUnique: both equal the instant. kOverlap: the two instants, earlier first.
  // kGap: the reading taken with the offset after and before the change (earlier first);
  // the change lies between them.
  std::int64_t earlier_ms = 0;
  std::int64_t later_ms = 0;
  // The instant when the reading is unique, none for a gap or an overlap.
  std::optional<std::int64_t> unique_ms() const {
    return kind == LocalTimeKind::kUnique ? std::optional<std::int64_t>(earlier_ms) : std::nullopt;
  }
};
LocalResolution resolve_local_time(const LocalDateTime& time);

// The instant of a unique wall-clock reading; none in a gap or an overlap.
std::optional<std::int64_t> local_time_to_ms(const LocalDateTime& time);

// strftime of an instant in local time ("%Y%m%d-%H%M%S", "%m-%d %H:%M"); the empty text when
// the instant cannot be represented.
std::string format_local_time(std::int64_t ms, const char* format);

// The local time stamp of quarantined files and backup folders: "%Y%m%d-%H%M%S".
std::string local_stamp(std::int64_t ms);

}  // namespace vaskel
