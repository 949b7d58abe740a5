#include "sound/gstreamer_ring_player.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "sound/builtin_rings.h"
#include "support/temp_dir.h"

namespace vaskel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

// GStreamer's threads are not built with ThreadSanitizer, which then reports races inside it.
#if defined(__SANITIZE_THREAD__)
#define SKIP_UNDER_TSAN() GTEST_SKIP() << "GStreamer is not instrumented for ThreadSanitizer"
#else
#define SKIP_UNDER_TSAN() (void)0
#endif

constexpr std::int64_t kSettleMs = 10000;

TEST(GstreamerRingPlayer, PlaysStopsAndReplacesOnARealPipeline) {
  SKIP_UNDER_TSAN();
  TempDir folder;
  write_file(folder / "Ring01.wav", builtin_ring01());
  write_file(folder / "Ring02.wav", builtin_ring02());

  // fakesink consumes the sound at the real pace, so the ring is still playing when looked at.
  GstreamerRingPlayer player("fakesink");
  EXPECT_FALSE(player.playing(0));
  player.play_file(folder / "Ring01.wav");
  EXPECT_TRUE(player.playing(kSettleMs));
  player.play_file(folder / "Ring02.wav");
  EXPECT_TRUE(player.playing(kSettleMs));
  player.stop();
  EXPECT_FALSE(player.playing(0));
  player.stop();  // stopping nothing is fine
}

TEST(GstreamerRingPlayer, AFileThatCannotBePlayedPlaysNothing) {
  SKIP_UNDER_TSAN();
  TempDir folder;
  write_file(folder / "noise.wav", std::string(4096, '\x55'));
  GstreamerRingPlayer player("fakesink");
  player.play_file(folder / "noise.wav");
  EXPECT_FALSE(player.playing(kSettleMs));
  player.play_file(folder / "missing.wav");
  EXPECT_FALSE(player.playing(kSettleMs));
  // The player is still usable afterwards.
  write_file(folder / "Ring01.wav", builtin_ring01());
  player.play_file(folder / "Ring01.wav");
  EXPECT_TRUE(player.playing(kSettleMs));
}

TEST(BuiltinRings, AreTheFilesOfThePageSet) {
  const fs::path sounds = fs::path(VASKEL_SOURCE_DIR) / "pages" / "sounds";
  EXPECT_EQ(testing::read_file(sounds / "Ring01.wav"), std::string(builtin_ring01()));
  EXPECT_EQ(testing::read_file(sounds / "Ring02.wav"), std::string(builtin_ring02()));
}

}  // namespace
}  // namespace vaskel
