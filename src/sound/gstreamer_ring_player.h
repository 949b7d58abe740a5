// The desktop's RingPlayer: a GStreamer playbin that plays a WAV file once in the
// background. The sound lives no longer than the player, and the process's player lives until
// the process ends. Thread-safe: one mutex guards the pipeline.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "sound/ring_player.h"

namespace vaskel {

class GstreamerRingPlayer final : public RingPlayer {
 public:
  // `audio_sink` names the GStreamer element that receives the sound: "autoaudiosink" picks
  // the desktop's output; tests pass "fakesink". A failed GStreamer start-up leaves a player
  // that plays nothing.
  explicit GstreamerRingPlayer(std::string audio_sink = "autoaudiosink");
  ~GstreamerRingPlayer() override;
  GstreamerRingPlayer(const GstreamerRingPlayer&) = delete;
  GstreamerRingPlayer& operator=(const GstreamerRingPlayer&) = delete;

  void play_file(const std::filesystem::path& path) override;
  void stop() override;

  // Whether a ring is playing now, after waiting up to `wait_ms` for a start that is still
  // under way to settle. For tests; false once the ring has failed or been stopped.
  bool playing(std::int64_t wait_ms);

 private:
  struct Pipeline;
  std::unique_ptr<Pipeline> pipeline_;
};

}  // namespace vaskel
