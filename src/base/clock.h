// The clock seam: every read of the time goes through a Clock so that tests can set it.
// The process has one current clock (the system clock unless a test installs another).
#pragma once

#include <atomic>
#include <cstdint>

namespace vaskel {

// Wall time as whole seconds and nanoseconds since the Unix epoch (both 0 before 1970).
struct WallTime {
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;
  std::int64_t milliseconds() const { return seconds * 1000 + nanoseconds / 1000000; }
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual WallTime wall() const = 0;
  // Milliseconds of a steady clock with an arbitrary origin; never goes back.
  virtual std::int64_t monotonic_ms() const = 0;
};

class SystemClock final : public Clock {
 public:
  WallTime wall() const override;
  std::int64_t monotonic_ms() const override;
};

// A clock that only moves when told to. Thread-safe.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(std::int64_t wall_ms = 0) { set_wall_ms(wall_ms); }
  WallTime wall() const override;
  std::int64_t monotonic_ms() const override { return monotonic_ms_.load(); }

  void set_wall_ms(std::int64_t ms) { wall_ns_.store(ms * 1000000); }
  void set_wall(WallTime time) { wall_ns_.store(time.seconds * 1000000000 + time.nanoseconds); }
  // Moves both clocks forward.
  void advance_ms(std::int64_t ms) {
    wall_ns_.fetch_add(ms * 1000000);
    monotonic_ms_.fetch_add(ms);
  }

 private:
  std::atomic<std::int64_t> wall_ns_{0};
  std::atomic<std::int64_t> monotonic_ms_{0};
};

// The process's clock. Tests install a FakeClock and restore the system clock afterwards;
// the installed clock must outlive its use.
const Clock& clock();
void set_clock(const Clock* clock);  // nullptr restores the system clock

// RAII installation of a clock for the length of a test.
class ScopedClock {
 public:
  explicit ScopedClock(const Clock& clock) { set_clock(&clock); }
  ~ScopedClock() { set_clock(nullptr); }
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;
};

}  // namespace vaskel
