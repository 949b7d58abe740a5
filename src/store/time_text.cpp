/*
 * Turns time texts into epoch milliseconds and back. parse_time_ms tries the fixed stored form
 * first, then a cache shared by the process, and last parse_uncached, which goes from RFC 3339 to
 * the local wall-clock forms to a bare date. These longer readings run on a Scanner that moves
 * forward through the text and must finish exactly at its end. Local forms depend on the time
 * zone, so a cache entry counts only under the offset it was stored with. Formatting works in UTC
 * and needs neither zone nor cache.
 */
#include "store/time_text.h"

#include <cstdio>
#include <functional>
#include <mutex>
#include <unordered_map>

#include "base/decimal.h"
#include "base/mutex.h"
#include "base/utf8.h"

namespace vaskel {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
// Years the formatter writes; beyond them the fallback text stands in.
constexpr int kMinFormattedYear = -262143;
constexpr int kMaxFormattedYear = 262142;

// Division that rounds down, where C++ rounds toward zero: for -1500 and 1000 the quotient starts
// at -1, the remainder is -500 and the signs differ, so the result is -2. Instants before 1970
// need this to land in the right second and day.
std::int64_t floor_div(std::int64_t value, std::int64_t divisor) {
  std::int64_t quotient = value / divisor;
  if ((value % divisor != 0) && ((value < 0) != (divisor < 0))) --quotient;
  return quotient;
}

// A left-to-right reader over one time text.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  bool at_end() const { return position_ == text_.size(); }

  // Moves only on a match, so callers can try one alternative after another at the same place.
  bool literal(char expected) {
    if (position_ < text_.size() && text_[position_] == expected) {
      ++position_;
      return true;
    }
    return false;
  }

  bool literal(std::string_view expected) {
    if (text_.substr(position_, expected.size()) == expected) {
      position_ += expected.size();
      return true;
    }
    return false;
  }

  // Between `min_digits` and `max_digits` decimal digits (as many as there are, up to the max).
  bool number(int min_digits, int max_digits, int& out) {
    int value = 0;
    int count = 0;
    while (count < max_digits && position_ < text_.size() && text_[position_] >= '0' && text_[position_] <= '9') {
      value = value * 10 + (text_[position_] - '0');
      ++position_;
      ++count;
    }
    // A failure leaves out alone but keeps the digits consumed, so callers give up the scan rather
    // than try again.
    if (count < min_digits) return false;
    out = value;
    return true;
  }

  // One or more digits after a dot; the milliseconds of the first three, the rest skipped.
  bool fraction_ms(int& out) {
    int value = 0;
    int count = 0;
    while (position_ < text_.size() && text_[position_] >= '0' && text_[position_] <= '9') {
      if (count < 3) value = value * 10 + (text_[position_] - '0');
      ++position_;
      ++count;
    }
    if (count == 0) return false;
    // Scales short fractions up: .5 gives 5, then 50, then 500. Longer ones are cut, not rounded,
    // so .1239 gives 123.
    for (int i = count; i < 3; ++i) value *= 10;
    out = value;
    return true;
  }

 private:
  std::string_view text_;
  std::size_t position_ = 0;
};

// A wall-clock reading with its fraction; second may be 60 (a leap second).
struct WallReading {
  LocalDateTime time;
  int millisecond = 0;
};

// The year takes exactly four digits; field_min_digits lets month and day have one digit in local
// forms (1) but not in RFC 3339 (2). out is written only for a date that is_valid_date accepts.
bool read_date(Scanner& scanner, int field_min_digits, CivilDate& out) {
  CivilDate date;
  if (!scanner.number(4, 4, date.year) || !scanner.literal('-') || !scanner.number(field_min_digits, 2, date.month) ||
      !scanner.literal('-') || !scanner.number(field_min_digits, 2, date.day)) {
    return false;
  }
  if (!is_valid_date(date)) return false;
  out = date;
  return true;
}

bool valid_clock(const LocalDateTime& time) {
  // No lower bounds are tested because Scanner::number reads digits only, without a sign. Hour 24
  // is refused.
  return time.hour <= 23 && time.minute <= 59 && time.second <= 60;
}

// A second of 60 simply carries: 23:59:60 gives the same count as 00:00:00 of the next day.
std::int64_t utc_seconds(const LocalDateTime& time) {
  return days_from_civil(time.date) * kSecondsPerDay + time.hour * 3600 + time.minute * 60 + time.second;
}

// RFC 3339 with a zone: seconds required, any number of fraction digits, "Z" or +-HH:MM.
std::optional<std::int64_t> parse_rfc3339(std::string_view text) {
  Scanner scanner(text);
  WallReading reading;
  if (!read_date(scanner, 2, reading.time.date)) return std::nullopt;
  if (!scanner.literal('T') && !scanner.literal('t') && !scanner.literal(' ')) return std::nullopt;
  if (!scanner.number(2, 2, reading.time.hour) || !scanner.literal(':') || !scanner.number(2, 2, reading.time.minute) ||
      !scanner.literal(':') || !scanner.number(2, 2, reading.time.second)) {
    return std::nullopt;
  }
  if (scanner.literal('.') && !scanner.fraction_ms(reading.millisecond)) return std::nullopt;
  std::int64_t offset_seconds = 0;
  // Without a zone letter a sign must follow; a text with neither gives none here, and
  // parse_uncached then tries it as local time.
  if (!scanner.literal('Z') && !scanner.literal('z')) {
    int sign = 0;
    if (scanner.literal('+')) sign = 1;
    else if (scanner.literal('-') || scanner.literal("\xE2\x88\x92")) sign = -1;  // U+2212 minus sign
    else return std::nullopt;
    int hours = 0;
    int minutes = 0;
    if (!scanner.number(2, 2, hours) || !scanner.literal(':') || !scanner.number(2, 2, minutes)) return std::nullopt;
    if (hours > 23 || minutes > 59) return std::nullopt;
    offset_seconds = sign * (hours * 3600 + minutes * 60);
  }
  if (!scanner.at_end() || !valid_clock(reading.time)) return std::nullopt;
  // Local reading minus offset is UTC: 2024-01-01T08:00:00+08:00 takes off 28800 seconds and gives
  // 1704067200000.
  return (utc_seconds(reading.time) - offset_seconds) * 1000 + reading.millisecond;
}

enum class DateTimeSeparator { kLetterT, kSpace };
enum class SecondsField { kAbsent, kPresent, kPresentWithFraction };

// Reads one exact layout; parse_uncached tries the layouts of its table in turn. Fields after the
// year may be one digit long, so "2024-3-5 9:07" reads in the layout with a space and no seconds.
std::optional<WallReading> read_wall_form(std::string_view text, DateTimeSeparator separator, SecondsField seconds) {
  Scanner scanner(text);
  WallReading reading;
  if (!read_date(scanner, 1, reading.time.date)) return std::nullopt;
  if (!scanner.literal(separator == DateTimeSeparator::kLetterT ? 'T' : ' ')) return std::nullopt;
  if (!scanner.number(1, 2, reading.time.hour) || !scanner.literal(':') || !scanner.number(1, 2, reading.time.minute)) {
    return std::nullopt;
  }
  if (seconds != SecondsField::kAbsent) {
    if (!scanner.literal(':') || !scanner.number(1, 2, reading.time.second)) return std::nullopt;
    // The dot is optional: without it this form reads like the one without a fraction.
    if (seconds == SecondsField::kPresentWithFraction && scanner.literal('.') &&
        !scanner.fraction_ms(reading.millisecond)) {
      return std::nullopt;
    }
  }
  if (!scanner.at_end() || !valid_clock(reading.time)) return std::nullopt;
  return reading;
}

// The instant the local clock showed the reading; none in a gap or an overlap.
std::optional<std::int64_t> local_instant(const WallReading& reading) {
  LocalDateTime time = reading.time;
  // local_time_to_ms is asked for second 59 and the leap second is added to its answer as 1000 ms,
  // so 23:59:60 becomes the instant one second after 23:59:59.
  const int leap = time.second == 60 ? 1 : 0;
  time.second -= leap;
  const std::optional<std::int64_t> instant = local_time_to_ms(time);
  if (!instant) return std::nullopt;
  return *instant + leap * 1000 + reading.millisecond;
}

std::optional<std::int64_t> parse_uncached(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // The zoned form goes first because its text fixes the instant; the forms below ask the local
  // zone.
  if (auto instant = parse_rfc3339(text)) return instant;
  struct WallForm {
    DateTimeSeparator separator;
    SecondsField seconds;
  };
  static constexpr WallForm kWallForms[] = {
      {DateTimeSeparator::kLetterT, SecondsField::kPresentWithFraction},
      {DateTimeSeparator::kLetterT, SecondsField::kPresent},
      {DateTimeSeparator::kLetterT, SecondsField::kAbsent},
      {DateTimeSeparator::kSpace, SecondsField::kPresent},
      {DateTimeSeparator::kSpace, SecondsField::kAbsent},
  };
  for (const WallForm& form : kWallForms) {
    const std::optional<WallReading> reading = read_wall_form(text, form.separator, form.seconds);
    if (!reading) continue;
    if (auto instant = local_instant(*reading)) return instant;
  }
  if (const std::optional<CivilDate> date = parse_ymd_date(text)) {
    return local_instant(WallReading{LocalDateTime{*date, 0, 0, 0}, 0});
  }
  return std::nullopt;
}

// is_transparent, together with equal_to<>, lets find take the string_view itself, so a cache hit
// builds no std::string.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

struct CacheEntry {
  std::int64_t offset_seconds = 0;  // the current local offset when the entry was stored
  std::optional<std::int64_t> instant;
};

struct ParseCache {
  Mutex mutex;
  std::unordered_map<std::string, CacheEntry, TextHash, std::equal_to<>> entries VASKEL_GUARDED_BY(mutex);
};

ParseCache& parse_cache() {
  static ParseCache cache;
  return cache;
}

}  // namespace

std::optional<std::int64_t> parse_stored_time_text(std::string_view text) {
  if (text.size() != 24 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':' || text[19] != '.' || text[23] != 'Z') {
    return std::nullopt;
  }
  // One bad field spoils the whole text: the lambda can only clear this flag, and the 0 it returns
  // in that case does not reach an instant.
  bool digits = true;
  const auto field = [&](std::size_t start, std::size_t length) {
    const std::optional<int> value = parse_decimal<int>(text.substr(start, length));
    if (!value) digits = false;
    return value.value_or(0);
  };
  const CivilDate date{field(0, 4), field(5, 2), field(8, 2)};
  const int hour = field(11, 2);
  const int minute = field(14, 2);
  const int second = field(17, 2);
  const int millisecond = field(20, 3);
  // A leap second (:60) goes the long way, which reads it as one second past 59.
  if (!digits || !is_valid_date(date) || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  // For 1970-01-02T00:00:01.500Z this is 86400000 + 1000 + 500 = 86401500.
  return days_from_civil(date) * kSecondsPerDay * 1000 + hour * 3600000LL + minute * 60000LL + second * 1000LL +
         millisecond;
}

std::optional<std::int64_t> parse_time_ms(std::string_view text) {
  const std::string_view trimmed = trim(text);
  // Offset-independent, so neither the zone nor the cache is needed.
  if (const std::optional<std::int64_t> stored = parse_stored_time_text(trimmed)) return stored;
  const std::int64_t offset = current_local_offset_seconds();
  ParseCache& cache = parse_cache();
  {
    MutexLock lock(cache.mutex);
    auto found = cache.entries.find(trimmed);
    if (found != cache.entries.end() && found->second.offset_seconds == offset) return found->second.instant;
  }
  // Parsed without the lock, so two threads may work on the same text; insert_or_assign lets the
  // later one overwrite the entry.
  const std::optional<std::int64_t> instant = parse_uncached(trimmed);
  MutexLock lock(cache.mutex);
  // Entries from another offset go first, so they do not count toward the limit; with 512 left,
  // the map is emptied and ends up holding just the new text.
  std::erase_if(cache.entries, [offset](const auto& entry) { return entry.second.offset_seconds != offset; });
  if (cache.entries.size() >= kTimeParseCacheLimit) cache.entries.clear();
  cache.entries.insert_or_assign(std::string(trimmed), CacheEntry{offset, instant});
  return instant;
}

std::string format_ms_iso(std::int64_t ms) {
  // For -1500 this gives -2 and the millisecond 500; days is then -1 and second_of_day 86398, so
  // the text ends in 23:59:58.500Z.
  const std::int64_t seconds = floor_div(ms, 1000);
  // The remainder is taken directly: seconds * 1000 overflows for the lowest instants.
  const int millisecond = static_cast<int>((ms % 1000 + 1000) % 1000);
  const std::int64_t days = floor_div(seconds, kSecondsPerDay);
  const std::int64_t second_of_day = seconds - days * kSecondsPerDay;
  const CivilDate date = civil_from_days(days);
  if (date.year < kMinFormattedYear || date.year > kMaxFormattedYear) return std::string(kFallbackTimeText);
  const int hour = static_cast<int>(second_of_day / 3600);
  const int minute = static_cast<int>(second_of_day / 60 % 60);
  const int second = static_cast<int>(second_of_day % 60);
  char buffer[48];
  // Years outside 0000..9999 carry a sign and at least four digits, as RFC 3339 libraries write them.
  const char* year_format = date.year >= 0 && date.year <= 9999 ? "%04d" : (date.year < 0 ? "-%04d" : "+%d");
  int length = std::snprintf(buffer, sizeof buffer, year_format, date.year < 0 ? -date.year : date.year);
  // snprintf returns the length without the terminator, so this call overwrites the terminator and
  // the rest joins the year.
  length += std::snprintf(buffer + length, sizeof buffer - length, "-%02d-%02dT%02d:%02d:%02d.%03dZ", date.month,
                          date.day, hour, minute, second, millisecond);
  return std::string(buffer, static_cast<std::size_t>(length));
}

std::weak_ordering compare_time_strings(std::string_view a, std::string_view b) {
  const std::optional<std::int64_t> first = parse_time_ms(a);
  const std::optional<std::int64_t> second = parse_time_ms(b);
  // Texts of different form can be equal here: 2024-01-01T08:00:00+08:00 and
  // 2024-01-01T00:00:00.000Z are the same instant.
  if (first && second) return *first <=> *second;
  return a <=> b;  // char_traits<char> compares as unsigned bytes
}

std::string_view time_prefix_19(std::string_view text) { return cut_at_char_boundary(text, 19); }

std::optional<CivilDate> parse_ymd_date(std::string_view text) {
  Scanner scanner(text);
  CivilDate date;
  // The end test refuses a date followed by more text, which keeps this from accepting the front
  // of a longer time.
  if (!read_date(scanner, 1, date) || !scanner.at_end()) return std::nullopt;
  return date;
}

void clear_time_parse_cache_for_test() {
  MutexLock lock(parse_cache().mutex);
  parse_cache().entries.clear();
}

std::size_t time_parse_cache_size_for_test() {
  MutexLock lock(parse_cache().mutex);
  return parse_cache().entries.size();
}

}  // namespace vaskel
