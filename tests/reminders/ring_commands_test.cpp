/*
 * Drives the ring functions directly and judges them by two traces: the bytes they leave on disk
 * and the calls the fake player recorded. Playing takes a built-in ring or the user's
 * custom-sound.wav from the data folder, scales it to the volume, writes it under a .tmp name,
 * renames it to a file carrying the ring's name and the process id, and starts the player on that
 * path. Import, clear and info manage the custom-sound.wav that playing reads. Fixture members
 * redirect the data and ring folders to temporary ones, so each test starts with no rings on disk.
 */
#include "reminders/ring_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>

#include "reminders/ring_files.h"
#include "reminders/ring_wave.h"
#include "sound/builtin_rings.h"
#include "sound/fake_ring_player.h"
#include "support/temp_dir.h"

namespace vaskel {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::ScopedEnv;
using testing::TempDataHome;
using testing::TempDir;
using testing::write_file;

// Least significant byte first, as WAV headers store numbers: 8000 is 0x1F40 and becomes 40 1F 00
// 00. The braces build the string from a list of characters, so zero bytes stay in it instead of
// ending it.
std::string u32(std::uint32_t value) {
  return {static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
          static_cast<char>(value >> 24)};
}
std::string u16(std::uint16_t value) { return {static_cast<char>(value), static_cast<char>(value >> 8)}; }

// A WAV file with the given bits per sample and `data_bytes` of samples (value 0x10 each).
std::string wav(std::uint16_t bits, std::size_t data_bytes) {
  // In order: format 1 (PCM), one channel, 8000 samples a second, bytes per second, bytes per
  // sample, bits. For 16 bits the derived values are 16000 and 2.
  const std::string format = u16(1) + u16(1) + u32(8000) + u32(8000 * bits / 8) + u16(bits / 8) + u16(bits);
  const std::string chunks = "fmt " + u32(16) + format + "data" + u32(static_cast<std::uint32_t>(data_bytes)) +
                             std::string(data_bytes, '\x10');
  // The RIFF size counts what follows it: 4 bytes of "WAVE" plus the chunks. With 64 data bytes
  // the chunks take 24 + 8 + 64 = 96, so the field is 100 and the file is 108 bytes long. The
  // header before the samples is 44 bytes, a number the tests below rely on.
  return "RIFF" + u32(static_cast<std::uint32_t>(4 + chunks.size())) + "WAVE" + chunks;
}

std::string pid_text() { return std::to_string(static_cast<long>(::getpid())); }

// Each test: its own data folder, its own ring folder, and a player that only records.
class RingCommandsTest : public ::testing::Test {
 protected:
  // Where a ring must land. Tests pass the name it is played as, which differs from the requested
  // name when that one is unknown.
  fs::path ring_file(std::string_view ring) const { return runtime_.path() / ring_temp_file_name(ring, ::getpid()); }

  // Order matters here: the environment override reads the path of runtime_, and installed_ refers
  // to player_. Members are destroyed in reverse, so neither outlives what it uses.
  TempDataHome data_home_;
  TempDir runtime_{"vaskel-runtime"};
  ScopedEnv runtime_env_{"XDG_RUNTIME_DIR", runtime_.path().string()};
  FakeRingPlayer player_;
  ScopedRingPlayer installed_{player_};
};

// Covers volume and name together. Volumes above 1 leave the bytes as they are, and a name that
// matches no ring exactly plays Ring01 under Ring01's file name, so request text such as
// "../../etc/x" does not reach the path. In the last case each sample 0x1010 (4112) is halved to
// 0x0808 (2056), hence 64 bytes of 0x08 from offset 44.
TEST_F(RingCommandsTest, PlayWritesTheScaledRingAndStartsIt) {
  write_file(data_home_ / "custom-sound.wav", wav(16, 64));
  struct Case {
    const char* file;
    double volume;
    const char* played_as;
    std::string expected;
  } cases[] = {
      {"Ring01", 0.7, "Ring01", ring_with_volume(builtin_ring01(), 0.7)},
      {"Ring01", 1.001, "Ring01", std::string(builtin_ring01())},
      {"Ring02", 1, "Ring02", std::string(builtin_ring02())},
      {"ring02", 1, "Ring01", std::string(builtin_ring01())},  // names are exact
      {"../../etc/x", 1, "Ring01", std::string(builtin_ring01())},
      {"", 0.5, "Ring01", ring_with_volume(builtin_ring01(), 0.5)},
      {"custom", 7, "custom", wav(16, 64)},
      {"custom", 0.5, "custom", wav(16, 64).replace(44, 64, std::string(64, '\x08'))},
  };
  for (const Case& test : cases) {
    // The file is read right after its own play, because the next case with the same ring
    // overwrites it.
    EXPECT_EQ(play_sound(test.file, test.volume), Json(nullptr));
    const fs::path expected_path = ring_file(test.played_as);
    EXPECT_EQ(player_.playing(), std::optional(expected_path)) << test.file;
    EXPECT_EQ(read_file(expected_path), test.expected) << test.file << " " << test.volume;
  }
  // Two plays of a ring share one file; nothing else was left in the ring folder.
  std::set<std::string> names;
  // Eight plays leave three files: five cases end as Ring01, one as Ring02 and two as custom.
  // Comparing the whole set would also catch a leftover .tmp file.
  for (const auto& entry : fs::directory_iterator(runtime_.path())) names.insert(entry.path().filename());
  EXPECT_EQ(names, (std::set<std::string>{ring_temp_file_name("Ring01", ::getpid()),
                                          ring_temp_file_name("Ring02", ::getpid()),
                                          ring_temp_file_name("custom", ::getpid())}));
}

TEST_F(RingCommandsTest, VolumeBelowZeroPlaysSilence) {
  play_sound("Ring02", -3);
  const std::optional<std::string> played = read_file(ring_file("Ring02"));
  ASSERT_TRUE(played);
  // The header has to survive the scaling, or the file would no longer be a readable WAV; from
  // byte 44 on, everything must be zero.
  EXPECT_EQ(played->substr(0, 44), builtin_ring02().substr(0, 44));
  EXPECT_EQ(played->find_first_not_of('\0', 44), std::string::npos);
}

// When the custom ring can't be used, its content is replaced by Ring01 but the file keeps the
// name "custom". An unknown ring name differs: there the file name becomes Ring01 too.
TEST_F(RingCommandsTest, AnUnusableCustomRingPlaysRing01) {
  std::string zero_chunk = wav(16, 64);
  // Offset 16 is past "RIFF", its size, "WAVE" and "fmt ", 4 bytes each. A chunk walk has to cope
  // with a size of 0 here.
  zero_chunk.replace(16, 4, u32(0));  // the fmt chunk's size: the first chunk after WAVE is empty
  struct Case {
    const char* what;
    std::optional<std::string> custom;  // none: no file
  } cases[] = {
      {"deleted", std::nullopt},
      {"8-bit", wav(8, 64)},
      {"first chunk of size 0", zero_chunk},
      {"not a WAV", std::string("ID3") + std::string(100, 'x')},
  };
  for (const Case& test : cases) {
    fs::remove(data_home_ / "custom-sound.wav");
    if (test.custom) write_file(data_home_ / "custom-sound.wav", *test.custom);
    play_sound("custom", 1);
    EXPECT_EQ(read_file(ring_file("custom")), std::string(builtin_ring01())) << test.what;
    EXPECT_EQ(player_.playing(), std::optional(ring_file("custom"))) << test.what;
  }
  // A named pipe would block a reader for ever; it is passed over like any unusable file.
  fs::remove(data_home_ / "custom-sound.wav");
  // mkfifo fails if the name exists, and the last case above left a file there, hence the removal
  // first.
  ASSERT_EQ(::mkfifo((data_home_ / "custom-sound.wav").c_str(), 0600), 0);
  play_sound("custom", 1);
  EXPECT_EQ(read_file(ring_file("custom")), std::string(builtin_ring01()));
}

TEST_F(RingCommandsTest, AFileThatCannotBeWrittenPlaysNothing) {
  // A regular file can't be renamed over a folder, so writing the .tmp file succeeds and the step
  // after it fails. That reaches the cleanup path: the .tmp file must be gone, and the player must
  // not be started on a path that holds no ring.
  fs::create_directory(ring_file("Ring01"));  // a folder where the file must go
  std::ostringstream diagnostics;
  EXPECT_EQ(play_sound("Ring01", 0.7, diagnostics), Json(nullptr));
  EXPECT_TRUE(player_.calls().empty());
  // rfind with position 0 tests for a prefix; the system's own error text after it is left open.
  EXPECT_EQ(diagnostics.str().rfind("play_sound: 写临时铃声文件失败: rename 失败: ", 0), 0u) << diagnostics.str();
  EXPECT_FALSE(fs::exists(ring_file("Ring01").string() + ".tmp"));
}

TEST_F(RingCommandsTest, StopStopsThePlayer) {
  play_sound("Ring01", 1);
  EXPECT_EQ(stop_sound(), Json(nullptr));
  EXPECT_EQ(player_.calls(), (std::vector<std::string>{"play " + ring_file("Ring01").string(), "stop"}));
  EXPECT_FALSE(player_.playing());
}

// The two links test different steps. Ring01's link sits at the final name, where rename replaces
// the link itself. Ring02's sits at the .tmp name, where a plain open for writing would follow it
// and overwrite the victim.
TEST_F(RingCommandsTest, TemporaryFilesArePrivateAndNeverWrittenThroughALink) {
  TempDir elsewhere("vaskel-victim");
  const fs::path victim = elsewhere / "victim";
  write_file(victim, "precious");
  fs::create_symlink(victim, ring_file("Ring01"));
  fs::create_symlink(victim, ring_file("Ring02").string() + ".tmp");

  play_sound("Ring01", 1);
  play_sound("Ring02", 1);
  EXPECT_EQ(read_file(victim), "precious");
  for (const char* ring : {"Ring01", "Ring02"}) {
    struct stat info {};
    // lstat looks at the name itself; stat would follow a surviving link and report the victim as
    // a regular file.
    ASSERT_EQ(::lstat(ring_file(ring).c_str(), &info), 0) << ring;
    EXPECT_TRUE(S_ISREG(info.st_mode)) << ring;
    EXPECT_EQ(info.st_mode & 0777, 0600u) << ring;
  }
  EXPECT_EQ(read_file(ring_file("Ring02")), std::string(builtin_ring02()));
  // symlink_status, for the same reason, asks about the link rather than its target.
  EXPECT_FALSE(fs::exists(fs::symlink_status(ring_file("Ring02").string() + ".tmp")));
}

TEST_F(RingCommandsTest, TrayQuitDeletesOnlyThisProcessesRingFiles) {
  play_sound("Ring01", 1);
  play_sound("custom", 1);
  const std::string other_pid = std::to_string(static_cast<long>(::getpid()) + 1);
  // Near misses of the names to delete. For process 4242 they are the file of 4243, one for 14242
  // whose number merely ends in the same digits, a .tmp name, and a name with another prefix.
  // Matching on the process id as a loose suffix would wrongly delete the second.
  const std::string keep[] = {"tarn-Ring01-" + other_pid + ".wav", "tarn-Ring01-1" + pid_text() + ".wav",
                              "tarn-Ring01-" + pid_text() + ".wav.tmp", "other-" + pid_text() + ".wav"};
  for (const std::string& name : keep) write_file(runtime_ / name, "x");

  stop_ring_and_delete_own_files();
  EXPECT_EQ(player_.calls().back(), "stop");
  EXPECT_FALSE(fs::exists(ring_file("Ring01")));
  EXPECT_FALSE(fs::exists(ring_file("custom")));
  for (const std::string& name : keep) EXPECT_TRUE(fs::exists(runtime_ / name)) << name;
}

// Without XDG_RUNTIME_DIR the files go to a folder of our own in the temporary folder.
class RingFolderFallbackTest : public ::testing::Test {
 protected:
  // The folder name carries the effective user id, so users sharing one temporary folder get
  // separate ring folders.
  fs::path own_folder() const { return temporary_.path() / ("vaskel-" + std::to_string(::geteuid())); }

  TempDataHome data_home_;
  TempDir temporary_{"vaskel-tmp"};
  ScopedEnv runtime_env_{"XDG_RUNTIME_DIR", std::nullopt};
  ScopedEnv tmpdir_env_{"TMPDIR", temporary_.path().string()};
  FakeRingPlayer player_;
  ScopedRingPlayer installed_{player_};
};

TEST_F(RingFolderFallbackTest, CreatesAPrivateFolder) {
  play_sound("Ring01", 1);
  struct stat info {};
  ASSERT_EQ(::lstat(own_folder().c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(player_.playing(), std::optional(own_folder() / ring_temp_file_name("Ring01", ::getpid())));
}

TEST_F(RingFolderFallbackTest, NarrowsAnOpenFolderOfOurOwn) {
  // The chmod that follows is needed because the umask trims the mode of a new folder: with 022 it
  // would be 0755 rather than open to everyone.
  fs::create_directory(own_folder());
  ::chmod(own_folder().c_str(), 0777);
  play_sound("Ring01", 1);
  struct stat info {};
  ASSERT_EQ(::lstat(own_folder().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_TRUE(player_.playing());
}

// Anything at the folder's name that is a link, not a folder, or owned by someone else stops the
// play: the player gets no call and a diagnostic is written. The folder behind the link must stay
// empty, which shows that nothing was written through it.
TEST_F(RingFolderFallbackTest, RefusesAFolderThatIsNotOurs) {
  TempDir planted("vaskel-planted");
  struct Case {
    const char* what;
    std::function<void()> plant;
  } cases[] = {
      {"a link to another folder", [&] { fs::create_symlink(planted.path(), own_folder()); }},
      {"a file", [&] { write_file(own_folder(), "x"); }},
      {"another user's folder",
       [&] {
         fs::create_directory(own_folder());
         // Giving a folder to another user takes root, so the loop skips this case otherwise. The
         // group argument of -1 leaves the group unchanged.
         ASSERT_EQ(::chown(own_folder().c_str(), ::geteuid() + 1, static_cast<gid_t>(-1)), 0);
       }},
  };
  for (const Case& test : cases) {
    if (std::string_view(test.what) == "another user's folder" && ::geteuid() != 0) continue;  // needs root
    // Clears the previous case's plant; remove_all deletes a link without touching its target.
    fs::remove_all(own_folder());
    test.plant();
    std::ostringstream diagnostics;
    play_sound("Ring01", 1, diagnostics);
    EXPECT_TRUE(player_.calls().empty()) << test.what;
    EXPECT_EQ(diagnostics.str().rfind("play_sound: 写临时铃声文件失败: ", 0), 0u) << test.what;
    EXPECT_TRUE(fs::is_empty(planted.path())) << test.what;
  }
}

// "pick_custom_sound" after its dialog, "clear_custom_sound" and "custom_sound_info".
class CustomRingTest : public ::testing::Test {
 protected:
  // Stands in for the user's choice: writes the file and returns the path a dialog would have
  // given.
  fs::path chosen(std::string_view name, std::string_view bytes) const {
    const fs::path path = picked_ / name;
    write_file(path, bytes);
    return path;
  }

  fs::path fifo() const {
    const fs::path path = picked_ / "pipe.wav";
    ::mkfifo(path.c_str(), 0600);
    return path;
  }

  TempDataHome data_home_;
  TempDir picked_{"vaskel-picked"};
};

TEST_F(CustomRingTest, ImportAcceptsSixteenBitPcmUpToFiveMebibytes) {
  // The limit includes the header and is inclusive: 44 header bytes plus the samples make exactly
  // 5 × 1024 × 1024 = 5242880. The "one byte over" case in the refusals has one more sample byte
  // and is turned away.
  const std::string largest = wav(16, kCustomRingMaxBytes - 44);
  ASSERT_EQ(largest.size(), 5242880u);
  EXPECT_EQ(import_custom_sound(chosen("铃声.wav", largest)),
            (Json{{"ok", true}, {"name", "铃声.wav"}, {"size", 5242880}}));
  EXPECT_EQ(read_file(data_home_ / "custom-sound.wav"), largest);
  EXPECT_FALSE(fs::exists(data_home_ / "custom-sound.wav.tmp"));
}

TEST_F(CustomRingTest, ImportRefusals) {
  const Json too_large = {{"ok", false}, {"error", "文件超过 5MB，请换一个较短的 WAV"}};
  const Json not_pcm16 = {{"ok", false}, {"error", "仅支持 16-bit PCM 的 .wav 文件（mp3 等格式请先转换）"}};
  // The type is judged by content, since the MP3 bytes carry a .wav name. Cancelling is told apart
  // from failure by "canceled" in place of an error text.
  struct Case {
    const char* what;
    std::optional<fs::path> file;
    Json expected;
  } cases[] = {
      {"cancelled", std::nullopt, {{"ok", false}, {"canceled", true}}},
      {"8-bit", chosen("a.wav", wav(8, 100)), not_pcm16},
      {"24-bit", chosen("b.wav", wav(24, 120)), not_pcm16},
      {"an MP3 named .wav", chosen("c.wav", "ID3\x04" + std::string(500, '\xfb')), not_pcm16},
      {"one byte over", chosen("d.wav", wav(16, kCustomRingMaxBytes - 43)), too_large},
      {"missing", picked_ / "gone.wav", {{"ok", false}, {"error", "读取失败：No such file or directory"}}},
      {"a folder", picked_.path(), {{"ok", false}, {"error", "读取失败：Is a directory"}}},
      {"a named pipe", fifo(), {{"ok", false}, {"error", "读取失败：不是普通文件"}}},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(import_custom_sound(test.file), test.expected) << test.what;
    EXPECT_FALSE(fs::exists(data_home_ / "custom-sound.wav")) << test.what;
  }
}

TEST_F(CustomRingTest, AHugeFileIsRefusedWithoutBeingRead) {
  // Sparse: a terabyte on paper, nothing on disk. Reading it would take hours.
  const fs::path huge = picked_ / "huge.wav";
  write_file(huge, wav(16, 64));
  // The header written before stays valid, so the size is the one ground for refusal.
  fs::resize_file(huge, std::uintmax_t{1} << 40);
  EXPECT_EQ(import_custom_sound(huge), (Json{{"ok", false}, {"error", "文件超过 5MB，请换一个较短的 WAV"}}));
}

TEST_F(CustomRingTest, ImportThatCannotBeSavedReportsTheWriter) {
  fs::create_directory(data_home_ / "custom-sound.wav.tmp");  // the writer's temporary name is taken
  const Json answer = import_custom_sound(chosen("a.wav", wav(16, 64)));
  EXPECT_EQ(answer.at("ok"), false);
  EXPECT_EQ(answer.at("error").get<std::string>().rfind("保存失败：创建临时文件失败: ", 0), 0u) << answer;
}

TEST_F(CustomRingTest, ImportReplacesTheCustomRing) {
  ASSERT_EQ(import_custom_sound(chosen("first.wav", wav(16, 64))).at("ok"), true);
  // 172 is the 44-byte header plus 128 bytes of samples.
  EXPECT_EQ(import_custom_sound(chosen("second.wav", wav(16, 128))),
            (Json{{"ok", true}, {"name", "second.wav"}, {"size", 172}}));
  EXPECT_EQ(read_file(data_home_ / "custom-sound.wav"), wav(16, 128));
}

TEST_F(CustomRingTest, ClearAndInfo) {
  EXPECT_EQ(custom_sound_info(), (Json{{"exists", false}, {"size", 0}}));
  write_file(data_home_ / "custom-sound.wav", wav(16, 64));
  EXPECT_EQ(custom_sound_info(), (Json{{"exists", true}, {"size", 108}}));
  EXPECT_EQ(clear_custom_sound(), (Json{{"ok", true}}));
  // Clearing twice succeeds: a ring that is already gone counts as cleared.
  EXPECT_EQ(clear_custom_sound(), (Json{{"ok", true}}));
  EXPECT_EQ(custom_sound_info(), (Json{{"exists", false}, {"size", 0}}));
}

TEST_F(CustomRingTest, AFolderInPlaceOfTheCustomRing) {
  fs::create_directory(data_home_ / "custom-sound.wav");
  EXPECT_EQ(custom_sound_info(), (Json{{"exists", false}, {"size", 0}}));
  // The folder is empty, so std::filesystem::remove would delete it; clearing has to report an
  // error and leave it in place.
  EXPECT_EQ(clear_custom_sound(), (Json{{"ok", false}, {"error", "Is a directory"}}));
  EXPECT_TRUE(fs::is_directory(data_home_ / "custom-sound.wav"));
}

}  // namespace
}  // namespace vaskel
