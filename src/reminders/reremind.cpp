#include "reminders/reremind.h"

#include <cstdlib>
#include <limits>
#include <mutex>
#include <string>

#include "base/utf8.h"
#include "store/settings.h"

namespace vaskel {

std::optional<std::uint64_t> parse_re_remind_override(std::string_view text) {
  std::string_view digits = trim(text);
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t value = 0;
  for (const char character : digits) {
    if (character < '0' || character > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(character - '0');
    if (value > (kMax - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  if (value == 0) return std::nullopt;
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
  if (unsigned_minutes > kMax / kMillisecondsPerMinute) return kMax;
  return unsigned_minutes * kMillisecondsPerMinute;
}

std::uint64_t re_remind_interval_ms(GuardedStore& store) {
  // getenv is safe here: the process sets no variables after start-up (tests aside).
  const char* raw = std::getenv(std::string(kReRemindEnvironmentVariable).c_str());
  std::optional<std::string_view> override_text;
  if (raw != nullptr) override_text = std::string_view(raw);
  std::lock_guard lock(store.mutex);
  return re_remind_interval_for(store.store.settings, override_text);
}

}  // namespace vaskel
