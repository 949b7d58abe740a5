/*
 * Checks which folder data_dir() picks for the program's data, and how it moves an older
 * "Tarnwick" folder to "Vaskel" on the way. The tests arrange a temporary tree and the environment
 * variables first and call data_dir() after that, because the move happens as a side effect of
 * that call. One table walks the branches of the move, from nothing to move up to both renames
 * failing. The remaining tests cover the file paths inside the folder, the fallback to HOME, and
 * the private folder used when neither XDG_DATA_HOME nor HOME is set.
 */
#include "store/data_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/temp_dir.h"

namespace vaskel {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDataHome;
using testing::TempDir;
using testing::read_file;
using testing::write_file;

struct MoveCase {
  const char* name;
  std::function<void(const fs::path& base)> prepare;
  const char* expected;                 // relative to the base
  const char* plans_at;                 // where plans.json is afterwards
  // Says whether "Tarnwick" itself still exists, which stays true when only its data subfolder was
  // moved out.
  bool legacy_remains;
};

class DataFolderMoveTest : public ::testing::TestWithParam<MoveCase> {};

TEST_P(DataFolderMoveTest, MovesTheOlderFolderOnce) {
  const MoveCase& row = GetParam();
  // The row must decide what exists: a "Vaskel/data" already present would send it down the branch
  // that leaves the older folder alone.
  TempDataHome home(TempDataHome::Create::kNothing);
  const fs::path base = home.root();
  row.prepare(base);

  EXPECT_EQ(data_dir(), base / row.expected);
  // After a move the second call meets a different tree from the first, with "Vaskel/data" now in
  // place, and must still give the same answer.
  EXPECT_EQ(data_dir(), base / row.expected) << "a second call finds the same folder";
  // An empty plans_at marks a row that makes no plans.json, so there is nothing to read back.
  if (*row.plans_at != '\0') {
    EXPECT_EQ(read_file(base / row.plans_at / "plans.json"), "legacy plans");
  }
  EXPECT_EQ(fs::exists(base / "Tarnwick"), row.legacy_remains);
  EXPECT_FALSE(fs::exists(base / "Vaskel" / "data" / "backups")) << "nothing is created";
}

// The notes.txt beside the data tells the two kinds of move apart: renaming the whole folder takes
// it along, moving only the data leaves it in "Tarnwick".
void make_legacy(const fs::path& base) {
  fs::create_directories(base / "Tarnwick" / "data");
  write_file(base / "Tarnwick" / "data" / "plans.json", "legacy plans");
  write_file(base / "Tarnwick" / "notes.txt", "beside the data");
}

// The last argument names the tests after their rows, so row names must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Branches, DataFolderMoveTest,
    ::testing::Values(
        MoveCase{"NoLegacy", [](const fs::path&) {}, "Vaskel/data", "", false},
        MoveCase{"LegacyWithoutData",
                 [](const fs::path& base) { fs::create_directories(base / "Tarnwick"); },
                 "Vaskel/data", "", true},
        MoveCase{"BothExistLegacyLeftAlone",
                 [](const fs::path& base) {
                   make_legacy(base);
                   fs::create_directories(base / "Vaskel" / "data");
                   // A text other than "legacy plans", so that the two plans.json files cannot be
                   // confused.
                   write_file(base / "Vaskel" / "data" / "plans.json", "current plans");
                 },
                 "Vaskel/data", "Tarnwick/data", true},
        MoveCase{"WholeFolderRenamed",
                 [](const fs::path& base) { make_legacy(base); },
                 "Vaskel/data", "Vaskel/data", false},
        MoveCase{"RenameFailsThenDataOnlyMoved",
                 [](const fs::path& base) {
                   make_legacy(base);
                   // A non-empty "Vaskel" cannot be replaced by the rename of the whole folder.
                   fs::create_directories(base / "Vaskel");
                   write_file(base / "Vaskel" / "startup-error.log", "x");
                 },
                 "Vaskel/data", "Vaskel/data", true},
        MoveCase{"BothFailOldFolderKept",
                 [](const fs::path& base) {
                   make_legacy(base);
                   // A folder cannot be renamed onto a regular file, nor can anything be placed
                   // beneath one, so both moves fail and the older folder stays in use.
                   write_file(base / "Vaskel", "a file where the folder should be");
                 },
                 "Tarnwick/data", "Tarnwick/data", true}),
    [](const ::testing::TestParamInfo<MoveCase>& info) { return std::string(info.param.name); });

TEST(DataFolderTest, DataOnlyMoveKeepsTheRestOfTheOlderFolder) {
  TempDataHome home(TempDataHome::Create::kNothing);
  make_legacy(home.root());
  fs::create_directories(home.root() / "Vaskel");
  write_file(home.root() / "Vaskel" / "startup-error.log", "x");
  ASSERT_EQ(data_dir(), home.data());
  EXPECT_FALSE(fs::exists(home.root() / "Tarnwick" / "data"));
  EXPECT_EQ(read_file(home.root() / "Tarnwick" / "notes.txt"), "beside the data");
  EXPECT_EQ(read_file(home.root() / "Vaskel" / "startup-error.log"), "x");
}

TEST(DataFolderTest, FilePathsLieInTheDataFolder) {
  TempDataHome home;
  EXPECT_EQ(backups_dir(), home.data() / "backups");
  EXPECT_EQ(plans_path(), home.data() / "plans.json");
  EXPECT_EQ(archive_path(), home.data() / "plans-archive.json");
  EXPECT_EQ(settings_path(), home.data() / "settings.json");
  EXPECT_EQ(tombstones_path(), home.data() / "tombstones.json");
}

TEST(DataFolderTest, FallsBackToHomeWhenXdgDataHomeIsUnsetEmptyOrRelative) {
  TempDir home_folder("vaskel-home");
  ScopedEnv home("HOME", home_folder.path().string());
  // The cast gives the list a single element type; a bare nullptr beside the texts would not
  // compile.
  for (const char* value : {static_cast<const char*>(nullptr), "", "relative/share"}) {
    SCOPED_TRACE(value == nullptr ? "(unset)" : value);
    // std::nullopt removes the variable, while "" leaves it set but empty; both must lead to the
    // same folder.
    ScopedEnv xdg("XDG_DATA_HOME",
                  value == nullptr ? std::nullopt : std::optional<std::string>(value));
    EXPECT_EQ(data_dir(), home_folder.path() / ".local" / "share" / "Vaskel" / "data");
  }
}

// Uses lstat so that a symbolic link reports itself and not its target. The mask also keeps the
// setuid, setgid and sticky bits, so comparing with 0700 fails if one of them is set.
mode_t mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// With no XDG_DATA_HOME and no HOME the base is private to this user, never a shared
// folder in /tmp that someone else could have made first.
class PrivateFallbackTest : public ::testing::Test {
 protected:
  // Must stay the first member: tmpdir_ and own_ are initialised from its path, in order of
  // declaration.
  TempDir temporary_{"vaskel-tmp"};
  ScopedEnv tmpdir_{"TMPDIR", temporary_.path().string()};
  ScopedEnv xdg_{"XDG_DATA_HOME", std::nullopt};
  ScopedEnv home_{"HOME", std::nullopt};
  // The name expected in the temporary folder, for example "vaskel-1000" for effective user id
  // 1000.
  fs::path own_ = temporary_.path() / ("vaskel-" + std::to_string(geteuid()));
};

TEST_F(PrivateFallbackTest, UsesThePrivateRuntimeFolder) {
  TempDir runtime("vaskel-runtime");
  fs::permissions(runtime.path(), fs::perms::owner_all);
  ScopedEnv runtime_env("XDG_RUNTIME_DIR", runtime.path().string());
  EXPECT_EQ(data_dir(), runtime.path() / "Vaskel" / "data");
}

TEST_F(PrivateFallbackTest, CreatesAnOwnerOnlyFolderInTheTemporaryFolder) {
  ScopedEnv runtime_env("XDG_RUNTIME_DIR", std::nullopt);
  EXPECT_EQ(data_dir(), own_ / "Vaskel" / "data");
  EXPECT_EQ(mode_of(own_), 0700u);

  fs::permissions(own_, fs::perms::all);  // loosened by someone: tightened again
  EXPECT_EQ(data_dir(), own_ / "Vaskel" / "data");
  EXPECT_EQ(mode_of(own_), 0700u);
}

TEST_F(PrivateFallbackTest, RefusesAFolderPreparedByAnother) {
  // A runtime folder that does not exist is passed over, so the choice falls to the temporary
  // folder.
  ScopedEnv runtime_env("XDG_RUNTIME_DIR", "/nonexistent-runtime");
  // A link planted at our name is refused, as is a folder of another owner (checked when the
  // test may change owners).
  TempDir elsewhere("vaskel-elsewhere");
  // The link leads to a real folder, so a check that followed links would accept it.
  fs::create_directory_symlink(elsewhere.path(), own_);
  // Two steps up strip "Vaskel/data" and leave the base folder that was chosen.
  const fs::path chosen = data_dir().parent_path().parent_path();
  EXPECT_NE(chosen, own_);
  EXPECT_EQ(chosen.parent_path(), temporary_.path());
  EXPECT_EQ(mode_of(chosen), 0700u);
  EXPECT_EQ(data_dir().parent_path().parent_path(), chosen) << "stable for the process";

  if (geteuid() == 0) {
    // Removes the link itself, not the folder it points to, and frees the name for a real folder
    // of another owner.
    fs::remove(own_);
    fs::create_directory(own_);
    ASSERT_EQ(chown(own_.c_str(), 65534, 65534), 0);
    EXPECT_EQ(data_dir().parent_path().parent_path(), chosen);
  }
}

}  // namespace
}  // namespace vaskel
