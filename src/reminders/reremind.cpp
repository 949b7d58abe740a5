/*
 * Turns the reRemindMinutes setting and an optional environment override into a wait in
 * milliseconds, with 0 standing for off. The store-taking function reads the environment first,
 * then holds the store's lock while re_remind_interval_for decides.
 */
#include "reminders/reremind.h"

#include <cstdlib>
#include <limits>
#include <mutex>
#include <string>

#include "base/decimal.h"
#include "base/mutex.h"
#include "base/utf8.h"
#include "store/settings.h"

namespace vaskel {

std::optional<std::uint64_t> parse_re_remind_override(std::string_view text) {
  std::string_view digits = trim(text);
  const std::optional<std::uint64_t> value = parse_decimal<std::uint64_t>(digits, DecimalSign::kPlus);
  // An empty optional does not compare equal to 0, so a failed parse reaches the return below and
  // comes back as none too.
  if (value == 0u) return std::nullopt;
  return value;
}

std::uint64_t re_remind_interval_for(const Json& settings, std::optional<std::string_view> override_text) {
  const std::int64_t minutes = get_int_setting(settings, "reRemindMinutes");
  if (minutes < 1) return 0;
  if (override_text) {
    if (const auto override_ms = parse_re_remind_override(*override_text)) return *override_ms;
  }
  const auto unsigned_minutes = static_cast<std::uint64_t>(minutes);
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  // Dividing the limit keeps the test itself from overflowing. 5 minutes pass it and give 300,000.
  if (unsigned_minutes > kMax / kMillisecondsPerMinute) return kMax;
  return unsigned_minutes * kMillisecondsPerMinute;
}

std::uint64_t re_remind_interval_ms(GuardedStore& store) {
  // getenv is safe here: the process sets no variables after start-up (tests aside).
  const char* raw = std::getenv(std::string(kReRemindEnvironmentVariable).c_str());
  std::optional<std::string_view> override_text;
  if (raw != nullptr) override_text = std::string_view(raw);
  MutexLock lock(store.mutex);
  // Runs under the lock because the settings are passed by reference, not copied.
  return re_remind_interval_for(store.store.settings, override_text);
}

}  // namespace vaskel
