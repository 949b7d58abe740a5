// Sets TZ for the length of a test and restores the previous value. It only changes the
// environment: the local-time functions call tzset() themselves, which is part of what the
// tests check. A zone name whose file is missing (a machine without tzdata) falls back to an
// equivalent POSIX rule, because glibc would otherwise silently use UTC.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

namespace vaskel::testing {

// POSIX rules that match the named zones for the years the tests use (2016 onwards).
inline std::string zone_or_equivalent(const std::string& zone) {
  if (zone.find('/') == std::string::npos && zone != "UTC") return zone;  // already a POSIX rule
  if (std::filesystem::exists("/usr/share/zoneinfo/" + zone)) return zone;
  if (zone == "Asia/Shanghai") return "CST-8";
  if (zone == "America/New_York") return "EST5EDT,M3.2.0,M11.1.0";
  if (zone == "UTC") return "UTC0";
  return zone;
}

class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const std::string& zone) {
    if (const char* previous = getenv("TZ")) previous_ = previous;
    set(zone);
  }
  ~ScopedTimeZone() {
    if (previous_) setenv("TZ", previous_->c_str(), 1);
    else unsetenv("TZ");
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

  void set(const std::string& zone) { setenv("TZ", zone_or_equivalent(zone).c_str(), 1); }

 private:
  std::optional<std::string> previous_;
};

// New York's rule shape moved to midnight: the spring change skips 00:00-00:59 on the second
// Sunday of March, the autumn change shows 00:00-00:59 twice on the first Sunday of November.
inline constexpr const char* kMidnightGapZone = "AAA5BBB,M3.2.0/0,M11.1.0/1";

}  // namespace vaskel::testing
