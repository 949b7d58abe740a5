// The Excel export's commands through the dispatcher on the headless shell: the save dialog
// and its answer, the write's checks in their order, the grant that lets a write reach only
// the path the last dialog returned and only once, the bytes on disk, and the errors of the
// decoder and of the writer, and who may read the saved workbook.
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "commands/excel_commands.h"
#include "support/headless_fixture.h"

namespace vaskel {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using testing::HeadlessFixture;
using testing::HeadlessFixtureOptions;

namespace fs = std::filesystem;

// "PK\x03\x04" and a byte above 0x7F, as Base64.
constexpr const char* kBytesB64 = "UEsDBP8=";
constexpr std::string_view kBytes = "PK\x03\x04\xff";

std::shared_ptr<const CommandRegistry> excel_registry() {
  auto registry = std::make_shared<CommandRegistry>();
  if (Status registered = register_excel_commands(*registry); !registered) {
    throw std::runtime_error(registered.error());
  }
  return registry;
}

class Harness {
 public:
  Harness() {
    HeadlessFixtureOptions options;
    options.registry = excel_registry();
    fixture = std::make_unique<HeadlessFixture>(std::move(options));
    shell().set_known_folder(KnownFolder::kHome, home.path());
  }

  HeadlessShell& shell() { return *fixture->shell; }

  Result<Json> try_call(std::string name, Json arguments) {
    Result<Json> answer = shell().invoke("main", std::move(name), std::move(arguments));
    fixture->settle();
    return answer;
  }
  Json call(std::string name, Json arguments) {
    Result<Json> answer = try_call(name, std::move(arguments));
    EXPECT_TRUE(answer.ok()) << name << ": " << (answer ? "" : answer.error());
    return answer ? *answer : Json("<refused>");
  }

  // The dialog answered with `path`: the path text the command gave back.
  Json pick(std::optional<fs::path> path) {
    shell().queue_dialog_answer(path);
    return call("excel_pick_save", {{"defaultName", "工作计划-20250615.xlsx"}});
  }
  Json write(const std::string& path, std::string data = kBytesB64) {
    return call("write_file_b64", {{"path", path}, {"dataB64", std::move(data)}});
  }

  testing::TempDir home{"vaskel-home"};
  std::unique_ptr<HeadlessFixture> fixture;
};

Json failure(std::string_view error) { return Json{{"ok", false}, {"error", error}}; }
const Json kOk = Json{{"ok", true}};

TEST(ExcelPickSave, AsksInTheDefaultFolderAndAnswersThePathOrNull) {
  Harness harness;
  const fs::path target = harness.home / "计划.xlsx";
  EXPECT_EQ(harness.pick(target), target.string());
  EXPECT_EQ(harness.pick(std::nullopt), nullptr);
  const auto dialogs = harness.shell().dialogs();
  ASSERT_EQ(dialogs.size(), 2u);
  const FileDialogOptions& options = dialogs[0].options;
  EXPECT_EQ(dialogs[0].kind, HeadlessShell::DialogRequest::Kind::kSave);
  EXPECT_EQ(options.title, "导出 Excel");
  EXPECT_EQ(options.proposed_name, "工作计划-20250615.xlsx");
  EXPECT_EQ(options.filters, (std::vector<DialogFilter>{{"Excel 工作簿", {"xlsx"}}}));
  EXPECT_EQ(options.start_folder, harness.home.path());
}

TEST(ExcelPickSave, ADialogThatFailsRefusesTheCall) {
  Harness harness;
  harness.shell().queue_dialog_answer(make_error("no portal"));
  Result<Json> answer = harness.try_call("excel_pick_save", {{"defaultName", "a.xlsx"}});
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "no portal");
}

TEST(WriteFileB64, WritesTheDecodedBytesAtomicallyToThePathTheDialogReturned) {
  Harness harness;
  const fs::path target = harness.home / "工作计划.XLSX";  // the extension in any case
  std::ofstream(target) << "old";
  harness.pick(target);
  EXPECT_EQ(harness.write(target.string()), kOk);
  EXPECT_EQ(testing::read_file(target), std::string(kBytes));
  EXPECT_FALSE(fs::exists(target.string() + ".tmp"));
}

TEST(WriteFileB64, SavesANewWorkbookReadableAsTheUmaskAllows) {
  Harness harness;
  const fs::path target = harness.home / "新.xlsx";
  harness.pick(target);
  ASSERT_EQ(harness.write(target.string()), kOk);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

TEST(WriteFileB64, ChecksTheExtensionThenThePathsForm) {
  struct Case {
    std::string path;
    std::string_view error;
  };
  const Case cases[] = {
      {"/home/u/a.xls", kNotXlsxError},
      {"/home/u/a.xlsx.txt", kNotXlsxError},
      {"/home/u/a", kNotXlsxError},
      {"/home/u/.xlsx", kNotXlsxError},            // a leading dot is no extension
      {"/home/u.xlsx/a", kNotXlsxError},           // the dot of a folder is not the file's
      {"a.xls", kNotXlsxError},                    // the extension comes first
      {"工作计划.xlsx", kBadPathError},
      {"./a.xlsx", kBadPathError},
      {"/home/u/../u/a.xlsx", kBadPathError},
      {"/home/u/..", kNotXlsxError},
  };
  for (const Case& row : cases) {
    Harness harness;
    // Granted, so that only the path's own form is refused.
    harness.shell().queue_dialog_answer(std::optional(fs::path(row.path)));
    harness.call("excel_pick_save", {{"defaultName", "a.xlsx"}});
    EXPECT_EQ(harness.write(row.path), failure(row.error)) << row.path;
  }
  // ".." inside a name is no component.
  Harness harness;
  const fs::path dotted = harness.home / "a..b.xlsx";
  harness.pick(dotted);
  EXPECT_EQ(harness.write(dotted.string()), kOk);
}

TEST(WriteFileB64, WritesOnlyThePathOfTheLastDialogAndOnlyOnce) {
  Harness harness;
  const fs::path first = harness.home / "first.xlsx";
  const fs::path second = harness.home / "second.xlsx";
  const fs::path other = harness.home / "other.xlsx";

  // No dialog yet.
  EXPECT_EQ(harness.write(first.string()), failure(kBadPathError));
  // A path the dialog did not return; the refusal also ends the grant.
  harness.pick(first);
  EXPECT_EQ(harness.write(other.string()), failure(kBadPathError));
  EXPECT_EQ(harness.write(first.string()), failure(kBadPathError));
  // The last dialog's path, once.
  harness.pick(first);
  harness.pick(second);
  EXPECT_EQ(harness.write(first.string()), failure(kBadPathError));
  harness.pick(second);
  EXPECT_EQ(harness.write(second.string()), kOk);
  EXPECT_EQ(harness.write(second.string()), failure(kBadPathError));
  // A cancelled dialog grants nothing, not even the path before it.
  harness.pick(first);
  harness.pick(std::nullopt);
  EXPECT_EQ(harness.write(first.string()), failure(kBadPathError));

  EXPECT_FALSE(fs::exists(first));
  EXPECT_FALSE(fs::exists(other));
  EXPECT_EQ(testing::read_file(second), std::string(kBytes));
}

TEST(WriteFileB64, AnswersTheDecodersAndTheWritersErrorsAndKeepsTheOldFile) {
  Harness harness;
  const fs::path target = harness.home / "a.xlsx";
  std::ofstream(target) << "old";
  harness.pick(target);
  const Json undecodable = harness.write(target.string(), "UEsD*P8=");
  EXPECT_EQ(undecodable.at("ok"), false);
  EXPECT_THAT(undecodable.at("error").get<std::string>(), HasSubstr("Base64 解码失败"));
  EXPECT_EQ(testing::read_file(target), "old");

  const fs::path missing = harness.home / "gone" / "a.xlsx";
  harness.pick(missing);
  const Json unwritable = harness.write(missing.string());
  EXPECT_EQ(unwritable.at("ok"), false);
  EXPECT_THAT(unwritable.at("error").get<std::string>(), StartsWith("创建临时文件失败: "));
  EXPECT_THAT(harness.shell().opened_paths(), IsEmpty());
}

TEST(WriteFileB64, RequiresBothArguments) {
  Harness harness;
  EXPECT_FALSE(harness.try_call("write_file_b64", {{"path", "/a.xlsx"}}).ok());
  EXPECT_FALSE(harness.try_call("write_file_b64", {{"path", 5}, {"dataB64", ""}}).ok());
}

}  // namespace
}  // namespace vaskel
