/*
 * Runs the ring commands by name through a registry and a headless shell, which adds what direct
 * calls skip: argument checking, the file dialog and the wrapping of answers in a Result. A test
 * queues the dialog's answer, invokes the command with a window label, then checks the JSON, the
 * files and the fake player's calls. The fixture starts the shell after the folders and the player
 * are in place and stops it before they go.
 */
#include "reminders/ring_registration.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "reminders/ring_commands.h"
#include "reminders/ring_files.h"
#include "shell/headless/headless_shell.h"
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

// A 76-byte, 16-bit mono WAV at 8000 samples a second, with 32 bytes of samples. The RIFF size
// 0x44 is 68, the file less its first 8 bytes. The explicit lengths matter: without them each
// literal would end at its first zero byte.
std::string wav16() {
  std::string bytes = std::string("RIFF") + std::string("\x44\0\0\0", 4) + "WAVEfmt " + std::string("\x10\0\0\0", 4) +
                      std::string("\x01\0\x01\0\x40\x1f\0\0\x80\x3e\0\0\x02\0\x10\0", 16) + "data" +
                      std::string("\x20\0\0\0", 4) + std::string(32, '\x01');
  return bytes;
}

// The ring commands as the pages call them: through the registry and the headless shell.
class RingRegistrationTest : public ::testing::Test {
 protected:
  // Uses EXPECT because googletest's ASSERT macros return from the function, which a constructor
  // doesn't allow.
  RingRegistrationTest() {
    auto registry = std::make_shared<CommandRegistry>();
    EXPECT_TRUE(register_ring_commands(*registry));
    ShellConfig config;
    config.command_handler = make_command_handler(registry);
    auto built = HeadlessShell::build(std::move(config));
    EXPECT_TRUE(built);
    shell_ = *built;
    shell_->start();
  }
  // Runs before any member is destroyed, so the shell stops while the player and the folders still
  // exist.
  ~RingRegistrationTest() override { shell_->stop(); }

  fs::path ring_file(std::string_view ring) const { return runtime_.path() / ring_temp_file_name(ring, ::getpid()); }

  TempDataHome data_home_;
  TempDir runtime_{"vaskel-runtime"};
  ScopedEnv runtime_env_{"XDG_RUNTIME_DIR", runtime_.path().string()};
  FakeRingPlayer player_;
  ScopedRingPlayer installed_{player_};
  std::shared_ptr<HeadlessShell> shell_;
};

TEST_F(RingRegistrationTest, PlayAndStopAnswerNull) {
  // Success and answer are separate: the Result says whether the command ran, and the JSON null
  // inside it is the command's normal answer.
  Result<Json> played = shell_->invoke("reminder", "play_sound", Json{{"file", "Ring02"}, {"volume", 1}});
  ASSERT_TRUE(played) << played.error();
  EXPECT_EQ(*played, Json(nullptr));
  EXPECT_EQ(read_file(ring_file("Ring02")), std::string(builtin_ring02()));
  Result<Json> stopped = shell_->invoke("reminder", "stop_sound");
  ASSERT_TRUE(stopped);
  EXPECT_EQ(*stopped, Json(nullptr));
  EXPECT_EQ(player_.calls(), (std::vector<std::string>{"play " + ring_file("Ring02").string(), "stop"}));
}

TEST_F(RingRegistrationTest, PlayRefusesArgumentsOfTheWrongKindBeforePlaying) {
  // In turn: a number as the file, a string as the volume, no volume, and no arguments at all.
  // Neither value is converted or given a default.
  for (const Json& arguments : {Json{{"file", 1}, {"volume", 0.5}}, Json{{"file", "Ring01"}, {"volume", "0.5"}},
                                Json{{"file", "Ring01"}}, Json::object()}) {
    EXPECT_FALSE(shell_->invoke("main", "play_sound", arguments)) << arguments;
  }
  EXPECT_TRUE(player_.calls().empty());
  EXPECT_FALSE(fs::exists(ring_file("Ring01")));
}

TEST_F(RingRegistrationTest, PickOpensTheWavDialogAndImports) {
  TempDir picked;
  write_file(picked / "风铃.wav", wav16());
  // Queued before the command runs, because the dialog is answered from this queue during the
  // call.
  shell_->queue_dialog_answer(std::optional<fs::path>(picked / "风铃.wav"));
  Result<Json> answer = shell_->invoke("main", "pick_custom_sound");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, (Json{{"name", "风铃.wav"}, {"ok", true}, {"size", wav16().size()}}));
  EXPECT_EQ(read_file(data_home_ / "custom-sound.wav"), wav16());

  const std::vector<HeadlessShell::DialogRequest> dialogs = shell_->dialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].kind, HeadlessShell::DialogRequest::Kind::kOpen);
  EXPECT_EQ(dialogs[0].options.title, "选择提醒铃声（WAV）");
  EXPECT_EQ(dialogs[0].options.filters, (std::vector<DialogFilter>{{"WAV 音频", {"wav"}}}));
  EXPECT_EQ(dialogs[0].options.start_folder, std::nullopt);

  // The custom ring now plays, info sees it, clear removes it.
  ASSERT_TRUE(shell_->invoke("reminder", "play_sound", Json{{"file", "custom"}, {"volume", 1}}));
  // At volume 1 the played file equals the imported one byte for byte.
  EXPECT_EQ(read_file(ring_file("custom")), wav16());
  EXPECT_EQ(shell_->invoke("main", "custom_sound_info").value(), (Json{{"exists", true}, {"size", wav16().size()}}));
  EXPECT_EQ(shell_->invoke("main", "clear_custom_sound").value(), (Json{{"ok", true}}));
  EXPECT_EQ(shell_->invoke("main", "custom_sound_info").value(), (Json{{"exists", false}, {"size", 0}}));
}

// Neither outcome fails the command: value() succeeds, and the page learns what happened from the
// JSON. An empty optional means the user cancelled; an error from the dialog is passed on as the
// "error" text. No ring may be saved in either case.
TEST_F(RingRegistrationTest, PickCancelledOrFailedDialog) {
  shell_->queue_dialog_answer(std::optional<fs::path>());
  EXPECT_EQ(shell_->invoke("main", "pick_custom_sound").value(), (Json{{"canceled", true}, {"ok", false}}));
  shell_->queue_dialog_answer(make_error("对话框打不开"));
  EXPECT_EQ(shell_->invoke("main", "pick_custom_sound").value(), (Json{{"error", "对话框打不开"}, {"ok", false}}));
  EXPECT_FALSE(fs::exists(data_home_ / "custom-sound.wav"));
}

}  // namespace
}  // namespace vaskel
