// Time texts: the one parser, formatter and ordering of the times that the back end stores
// and exchanges. Stored texts are "YYYY-MM-DDTHH:MM:SS.mmmZ" (UTC); computations use
// milliseconds since the Unix epoch. Thread: all functions may be called from any thread.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/local_time.h"

namespace vaskel {

// Written for an instant that cannot be represented.
inline constexpr std::string_view kFallbackTimeText = "1970-01-01T00:00:00.000Z";

// The most texts the parse cache holds; a store that finds this many drops them all.
inline constexpr std::size_t kTimeParseCacheLimit = 512;

// Reads a time text after trimming Unicode white space: RFC 3339 with "Z" or a numeric offset
// (separator "T", "t" or space; seconds required), else the local wall-clock forms
// "YYYY-MM-DDTHH:MM:SS[.fff]", "YYYY-MM-DDTHH:MM", "YYYY-MM-DD HH:MM:SS", "YYYY-MM-DD HH:MM",
// else a date alone (local midnight). A wall-clock time that the local zone skips or shows
// twice gives none. A text in the stored form is read directly (parse_stored_time_text); the
// results for all others, failures included, are cached process-wide (one mutex, never held
// while parsing), and entries made under another local offset are ignored.
std::optional<std::int64_t> parse_time_ms(std::string_view text);

// The stored form "YYYY-MM-DDTHH:MM:SS.mmmZ" exactly (no blanks, seconds 00..59), read without
// the cache or the time zone; none for every other text. Where it reads a text, the instant is
// the one parse_time_ms gives, which tries this first: the scheduler reads every plan's
// remindAt each second, far more texts than the cache holds, and nearly all are in this form.
std::optional<std::int64_t> parse_stored_time_text(std::string_view text);

// The stored time text of an instant (floor division, so -1 is 1969-12-31T23:59:59.999Z).
std::string format_ms_iso(std::int64_t ms);

// Orders by instant when both texts parse, otherwise bytewise on the raw texts.
// NOT a total order (a parsable and an unparsable text compare bytewise, so transitivity
// fails): never use it as a sort comparator; use it only to decide between two texts.
std::weak_ordering compare_time_strings(std::string_view a, std::string_view b);

// The first 19 bytes ("YYYY-MM-DDTHH:MM:SS") of a longer text, else the whole text. The cut
// moves back to a character boundary, so the result is valid UTF-8 when the text is.
std::string_view time_prefix_19(std::string_view text);

// The whole text read as "YYYY-MM-DD" (month and day of one or two digits) and checked
// against the calendar; no trimming.
std::optional<CivilDate> parse_ymd_date(std::string_view text);

// Test hooks for the parse cache.
void clear_time_parse_cache_for_test();
std::size_t time_parse_cache_size_for_test();

}  // namespace vaskel
