// The import's reading of a file: size and kind on the open file, nesting, shape, the plan
// and tombstone limits, and the checksum check, each with the exact answer text.
#include "backup/json_import.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "store/checksum.h"
#include "support/temp_dir.h"

namespace vaskel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

// Builds an array of minimal plans. The comma goes in front of each entry but the first, so 0
// gives [] and 2 gives [{"title":"t"},{"title":"t"}], with no trailing comma for the parser to
// reject.
std::string plan_list(std::size_t count) {
  std::string text = "[";
  for (std::size_t i = 0; i < count; ++i) text += i == 0 ? R"({"title":"t"})" : R"(,{"title":"t"})";
  return text + "]";
}

std::string tombstone_list(std::size_t count) {
  std::string text = "[";
  for (std::size_t i = 0; i < count; ++i) text += i == 0 ? "{}" : ",{}";
  return text + "]";
}

// Folds both outcomes into one string, so a table row can expect acceptance and refusal in the
// same column. error() is read only when the parse failed.
std::string error_of(std::string_view bytes) {
  Result<ImportInput> input = parse_import_document(bytes);
  return input ? "(accepted)" : input.error();
}

// A missing plans key and a plans key of the wrong type get different texts: {"tombstones": []} is
// a wrong shape, while {"plans": null} is a damaged field. The two md5 rows show that algo matters
// only when a checksum comes with it.
TEST(JsonImport, ShapesAndTheirTexts) {
  const std::string wrong_shape = "格式不正确：应为计划数组或 {plans:[...]}";
  const std::string no_plans = "文件里没有任何计划（可能是空导出，或文件被改过）";
  struct Case {
    const char* bytes;
    std::string error;
  } cases[] = {
      {R"({"plans": []})", no_plans},
      {"[]", no_plans},
      {R"({"tombstones": []})", wrong_shape},
      {R"({"plans": {}})", "导入文件格式不正确：plans 字段应为数组（文件可能已损坏）"},
      {R"({"plans": null})", "导入文件格式不正确：plans 字段应为数组（文件可能已损坏）"},
      {"5", wrong_shape},
      {R"("plans")", wrong_shape},
      {R"({"algo": "md5", "checksum": "00", "plans": [{"title": "t"}]})", "不支持的校验算法：md5"},
      {R"({"algo": "md5", "plans": [{"title": "t"}]})", "(accepted)"},
      {R"([{"title": "t"}])", "(accepted)"},
      {"\xEF\xBB\xBF[5]", "(accepted)"},  // a byte-order mark; entries are judged by the merge
  };
  for (const Case& row : cases) EXPECT_EQ(error_of(row.bytes), row.error) << row.bytes;
  // Just the beginning is compared, because the rest of the text is the parser's own message.
  EXPECT_TRUE(error_of("{\"plans\": [").starts_with("JSON 解析失败：")) << error_of("{\"plans\": [");
}

TEST(JsonImport, TombstonesThatAreNotAnArrayImportThePlansAlone) {
  // The second plan is the bare number 5. It has to come through as an entry, since parsing does
  // not filter the elements of the list.
  Result<ImportInput> input = parse_import_document(R"({"plans": [{"title": "t"}, 5], "tombstones": {"id": "x"}})");
  ASSERT_TRUE(input.ok()) << input.error();
  // Json(5) needs its parentheses: with braces the library would build the one-element array [5].
  EXPECT_EQ(input->plans, (std::vector<Json>{Json{{"title", "t"}}, Json(5)}));
  EXPECT_TRUE(input->tombstones.empty());
}

TEST(JsonImport, PlanAndTombstoneLimits) {
  EXPECT_EQ(error_of(plan_list(50000)), "(accepted)");
  EXPECT_EQ(error_of(plan_list(50001)), "计划条数过多（50001 条），单次上限 50000 条");
  // The one plan is needed here, because an empty plan list is refused on its own account and
  // would hide the tombstone limit.
  EXPECT_EQ(error_of(R"({"plans": [{"title": "t"}], "tombstones": )" + tombstone_list(20000) + "}"), "(accepted)");
  EXPECT_EQ(error_of(R"({"plans": [{"title": "t"}], "tombstones": )" + tombstone_list(20001) + "}"),
            "删除记录过多（20001 条），单次上限 20000 条");
}

TEST(JsonImport, ChecksumWarningOnlyWhenTheCountDisagreesToo) {
  // Inside the raw string \r\n is a JSON escape, so the parsed content holds a real CR and LF. The
  // checksum is taken from the parsed value, not from this text.
  const std::string plans = R"([{"title":"写周报","content":"一\r\n二"}])";
  const std::string good = sha256_hex(canonical_json(Json::parse(plans)));
  const std::string upper = [&] {
    std::string text = good;
    // The cast to unsigned char keeps the argument within the range that toupper is defined for.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
  }();
  struct Case {
    std::string checksum;
    int count;
    bool warning;
  } cases[] = {
      {good, 1, false}, {upper, 1, false}, {good, 7, false}, {"0000", 1, false}, {"0000", 2, true},
  };
  // The document holds one plan, so a count of 1 agrees. A wrong count with a good checksum passes
  // silently, and so does a wrong checksum with the right count; "0000" with 2 fails both and
  // warns, yet the import is still accepted.
  for (const Case& row : cases) {
    const std::string document = R"({"checksum":")" + row.checksum + R"(","count":)" + std::to_string(row.count) +
                                 R"(,"plans":)" + plans + "}";
    Result<ImportInput> input = parse_import_document(document);
    ASSERT_TRUE(input.ok()) << input.error();
    EXPECT_EQ(input->checksum_warning, row.warning) << row.checksum << " " << row.count;
  }
}

TEST(JsonImport, SizeIsCheckedOnTheOpenFileBeforeReading) {
  const TempDir folder;
  // Exactly 32 MiB is read; one byte more is refused with the size in MiB.
  std::string exact = plan_list(1);
  // Trailing spaces are JSON whitespace, so the padded file still parses to its single plan while
  // its size sits exactly on the limit.
  exact.resize(kImportMaxBytes, ' ');
  write_file(folder / "exact.json", exact);
  Result<ImportInput> read = read_import_file(folder / "exact.json");
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read->plans.size(), 1u);

  write_file(folder / "over.json", exact + " ");
  // 33554433 bytes are 32.000001 MiB, which one decimal shows as 32.0. The text therefore names
  // the same figure as the limit although the file is over it.
  EXPECT_EQ(read_import_file(folder / "over.json").error(), "文件过大（32.0 MB），单次导入上限 32 MB");

  // A sparse file of 1 GiB: refused from its size without a byte read.
  const fs::path sparse = folder / "sparse.json";
  const int fd = ::open(sparse.c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  // ftruncate extends the empty file to 1073741824 bytes without writing data, so the test needs
  // almost no disk space.
  ASSERT_EQ(::ftruncate(fd, 1024LL << 20), 0);
  ::close(fd);
  EXPECT_EQ(read_import_file(sparse).error(), "文件过大（1024.0 MB），单次导入上限 32 MB");
}

TEST(JsonImport, WhatIsNotARegularFileOrCannotBeParsedIsRefused) {
  const TempDir folder;
  // Nobody writes to this pipe. A plain blocking open for reading would wait for a writer, so a
  // reader that opens it that way hangs the test here instead of failing it.
  ASSERT_EQ(::mkfifo((folder / "pipe.json").c_str(), 0600), 0);
  EXPECT_EQ(read_import_file(folder / "pipe.json").error(), "读取文件失败：不是普通文件");
  fs::create_directory(folder / "folder.json");
  EXPECT_TRUE(read_import_file(folder / "folder.json").error().starts_with("读取文件失败："));
  EXPECT_TRUE(read_import_file(folder / "missing.json").error().starts_with("读取文件失败："));

  // A million nested arrays is refused before the parser recurses into them.
  write_file(folder / "deep.json", std::string(1000000, '[') + std::string(1000000, ']'));
  EXPECT_EQ(read_import_file(folder / "deep.json").error(), "JSON 解析失败：JSON 嵌套层数过多");
  write_file(folder / "bad.json", "{\"plans\": [1,]}");
  // The "[" after the prefix is the start of the JSON library's own message, unlike the fixed
  // nesting text above, which is given before the parser runs.
  EXPECT_TRUE(read_import_file(folder / "bad.json").error().starts_with("JSON 解析失败：["));
}

}  // namespace
}  // namespace vaskel
