/*
 * Supplies wall and steady time through one replaceable, process-wide clock pointer, which starts
 * at the system clock.
 */
#include "base/clock.h"

#include <chrono>

namespace vaskel {
namespace {

const SystemClock system_clock_instance;
std::atomic<const Clock*> current_clock{&system_clock_instance};

}  // namespace

WallTime SystemClock::wall() const {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  if (ns < 0) return {};
  return {ns / 1000000000, ns % 1000000000};
}

std::int64_t SystemClock::monotonic_ms() const {
  const auto since_start = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(since_start).count();
}

WallTime FakeClock::wall() const {
  // A single load, so that both parts come from the same instant even while another thread moves
  // the clock.
  const std::int64_t ns = wall_ns_.load();
  if (ns < 0) return {};
  return {ns / 1000000000, ns % 1000000000};
}

// Pairs with the release store in set_clock: a thread that sees a new pointer also sees the
// clock's finished construction.
const Clock& clock() { return *current_clock.load(std::memory_order_acquire); }

void set_clock(const Clock* clock) {
  current_clock.store(clock != nullptr ? clock : &system_clock_instance, std::memory_order_release);
}

}  // namespace vaskel
