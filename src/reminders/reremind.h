// The re-remind interval: how long a delivered reminder waits before it rings again.
// The settings key reRemindMinutes switches it on (1 or more) and sets it; the environment
// variable TARN_REREMIND_MS overrides the length (for trying the feature out quickly).
// Thread: any.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/json.h"
#include "base/thread_annotations.h"
#include "store/store.h"

namespace vaskel {

inline constexpr std::string_view kReRemindEnvironmentVariable = "TARN_REREMIND_MS";
inline constexpr std::uint64_t kMillisecondsPerMinute = 60000;

// The override that TARN_REREMIND_MS holds: after trimming white space, an optional single
// "+" and one or more decimal digits that fit 64 bits unsigned and are not 0. Anything else
// (a lone sign, "-", letters, an overflow, 0) gives none.
std::optional<std::uint64_t> parse_re_remind_override(std::string_view text);

// The interval in milliseconds for a settings object and the variable's text (none when it
// is unset); 0 means no re-remind. reRemindMinutes below 1 is off whatever the override says;
// minutes times 60,000 saturates at the largest 64-bit value.
std::uint64_t re_remind_interval_for(const Json& settings, std::optional<std::string_view> override_text);

// The same with the store's settings (locks the store briefly; call without it) and the
// process environment.
std::uint64_t re_remind_interval_ms(GuardedStore& store) VASKEL_EXCLUDES(store.mutex);

}  // namespace vaskel
