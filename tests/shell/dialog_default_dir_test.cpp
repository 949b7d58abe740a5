// The start folder of the export, import and report dialogs: home, else the desktop, else
// the documents folder, else none.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "shell/dialog_default_dir.h"
#include "shell/headless/headless_shell.h"

namespace vaskel {
namespace {

using Folder = std::optional<std::filesystem::path>;

struct Case {
  Folder home, desktop, documents;
  Folder expected;
};

TEST(DialogDefaultDir, TakesTheFirstFolderTheSystemResolves) {
  const Case cases[] = {
      {"/home/u", "/home/u/桌面", "/home/u/文档", "/home/u"},
      {std::nullopt, "/home/u/桌面", "/home/u/文档", "/home/u/桌面"},
      {std::nullopt, std::nullopt, "/home/u/文档", "/home/u/文档"},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  auto built = HeadlessShell::build(ShellConfig{});
  ASSERT_TRUE(built.ok());
  HeadlessShell& shell = **built;
  for (const Case& row : cases) {
    shell.set_known_folder(KnownFolder::kHome, row.home);
    shell.set_known_folder(KnownFolder::kDesktop, row.desktop);
    shell.set_known_folder(KnownFolder::kDocuments, row.documents);
    EXPECT_EQ(dialog_default_dir(shell), row.expected) << row.home.value_or("-") << " " << row.desktop.value_or("-");
  }
}

}  // namespace
}  // namespace vaskel
