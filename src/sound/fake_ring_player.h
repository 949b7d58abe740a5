// A RingPlayer for tests: records every call instead of making a sound. Thread-safe.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/mutex.h"
#include "sound/ring_player.h"

namespace vaskel {

class FakeRingPlayer final : public RingPlayer {
 public:
  void play_file(const std::filesystem::path& path) override {
    MutexLock lock(mutex_);
    calls_.push_back("play " + path.string());
    playing_ = path;
  }
  void stop() override {
    MutexLock lock(mutex_);
    calls_.push_back("stop");
    playing_.reset();
  }

  // "play <path>" and "stop", in call order.
  std::vector<std::string> calls() const {
    MutexLock lock(mutex_);
    return calls_;
  }
  // The file now playing (the last one started and not stopped since).
  std::optional<std::filesystem::path> playing() const {
    MutexLock lock(mutex_);
    return playing_;
  }

 private:
  mutable Mutex mutex_;
  std::vector<std::string> calls_ VASKEL_GUARDED_BY(mutex_);
  std::optional<std::filesystem::path> playing_ VASKEL_GUARDED_BY(mutex_);
};

}  // namespace vaskel
