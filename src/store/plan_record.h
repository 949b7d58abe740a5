// The plan record: a JSON object handled key by key, so keys the back end does not know
// survive. normalize_plan turns an object from outside (the plan form, an import) into a
// stored record; the small helpers here are shared by every writer of plans.
// Thread: callers hold the store lock or own the values; the id counter is atomic.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace vaskel {

inline constexpr std::string_view kDefaultPlanTitle = "未命名计划";
inline constexpr std::size_t kMaxPlanTags = 10;
inline constexpr std::size_t kMaxTitleChars = 200;
inline constexpr std::size_t kMaxContentChars = 20000;
inline constexpr int kMinImportance = 2;
inline constexpr int kMaxImportance = 5;
inline constexpr int kDefaultImportance = 3;
inline constexpr std::int64_t kMaxRepeatCount = 9999;
inline constexpr std::int64_t kMaxRepeatDone = 999999;

// The stored record for an incoming value: defaults, clamps, times as stored time texts,
// createdAt/updatedAt from the clock (read once). A non-object yields only the listed keys.
Json normalize_plan(const Json& input);

// The current time in base 36 followed by six base-36 characters mixed from the precise
// clock and the process-wide counter; ids made in the same nanosecond still differ.
std::string new_plan_id();
void reset_plan_id_counter_for_test(std::uint64_t value = 0);

// Milliseconds since the epoch from vaskel::clock(); 0 before 1970.
std::int64_t now_ms();

// Lower-case base 36; 0 gives "0".
std::string to_base36(std::uint64_t value);

// Cuts the member `key` to its first `max_chars` code points when it is a longer text.
void truncate_string_field(Json& plan, std::string_view key, std::size_t max_chars);

// The optionally signed decimal integer at the start of the trimmed text ("4级" gives 4,
// "12.7" gives 12); none for no digits or a value beyond signed 64 bits.
std::optional<std::int64_t> leading_int(std::string_view text);

// The epoch rule for an integer given where a time is expected: milliseconds above
// 100000000000, seconds from 1000000001 up, no time below that or after 2100-01-01T00:00Z.
std::optional<std::int64_t> epoch_rule_ms(std::int64_t value);

// The stored form of completedAt, lastDoneAt and ackAt; `value` null means absent.
Json normalize_time_value(const Json* value);

// The importance normalize_plan stores for a value (`value` null means absent): an integer
// or the leading integer of a text, clamped to 2..5; 3 for everything else.
std::int64_t normalize_importance(const Json* value);

// The repeat rule normalize_plan stores: a text trimmed and lower-cased when it is "daily",
// "weekly" or "monthly"; "none" for every other value (`value` null means absent).
std::string normalize_repeat(const Json* value);

// A lenient integer reading: an integer number within signed 64 bits, or a text whose trimmed
// form is a whole signed decimal integer; 0 for everything else (`value` null means absent).
std::int64_t integer_reading(const Json* value);

// A plan's tag list: the texts of an array, trimmed, non-empty, distinct, at most ten;
// anything else gives []. `value` null means absent.
Json normalize_plan_tags(const Json* value);

// The plan's tags member, none when the plan is not an object or has no tags key.
Json* plan_tags_mut(Json& plan);

// The plan's id text; empty when the plan is not an object or its id is missing or no text.
std::string plan_id_of(const Json& plan);

}  // namespace vaskel
