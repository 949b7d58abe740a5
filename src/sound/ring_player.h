// The seam between ring playback and the platform's sound output: start a file playing in the
// background, stop it. One ring at a time; a new play replaces the sound that was playing.
// Implementations are safe to call from any thread.
#pragma once

#include <filesystem>

namespace vaskel {

class RingPlayer {
 public:
  virtual ~RingPlayer() = default;
  // Starts playing the WAV file once and returns without waiting; whatever this player was
  // playing stops. A file that cannot be played plays nothing, and no other sound stands in.
  virtual void play_file(const std::filesystem::path& path) = 0;
  // Stops the sound this player is playing; nothing when it plays none.
  virtual void stop() = 0;
};

}  // namespace vaskel
