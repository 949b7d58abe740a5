/*
 * Turns the bytes of a chosen file into plan and tombstone lists, or into an error whose text is
 * the whole answer. read_import_file bounds and reads the file, then hands its bytes to
 * parse_import_document, which parses, takes the arrays out, checks the counts and compares
 * checksums last.
 */
#include "backup/json_import.h"

#include <cstdio>
#include <span>

#include "base/file_read.h"
#include "store/checksum.h"

namespace vaskel {
namespace {

constexpr const char* kWrongShape = "格式不正确：应为计划数组或 {plans:[...]}";
constexpr const char* kPlansNotArray = "导入文件格式不正确：plans 字段应为数组（文件可能已损坏）";
constexpr const char* kNoPlans = "文件里没有任何计划（可能是空导出，或文件被改过）";

std::string count_text(const char* what, std::size_t count, std::size_t limit) {
  return std::string(what) + "过多（" + std::to_string(count) + " 条），单次上限 " + std::to_string(limit) + " 条";
}

// Moves the elements out, so the array left in the document holds only nulls afterwards; later
// steps must use the returned vector.
std::vector<Json> elements(Json& array) {
  std::vector<Json> out;
  out.reserve(array.size());
  for (Json& element : array) out.push_back(std::move(element));
  return out;
}

}  // namespace

std::string import_too_large_text(std::uintmax_t size) {
  char megabytes[64];
  // One byte over the limit still prints as "32.0", since 33554433 / 1048576 is rounded to one
  // decimal.
  std::snprintf(megabytes, sizeof megabytes, "%.1f", static_cast<double>(size) / 1048576.0);
  return std::string("文件过大（") + megabytes + " MB），单次导入上限 " + std::to_string(kImportMaxBytes >> 20) +
         " MB";
}

Result<ImportInput> read_import_file(const std::filesystem::path& path) {
  // The size is checked on the opened file before anything is read, so a huge or sparse file
  // costs nothing, and a pipe or a device cannot hold the program.
  std::uintmax_t seen_size = 0;
  Result<std::string> bytes = read_regular_file(path, kImportMaxBytes, seen_size);
  if (!bytes) {
    if (bytes.error_code() == ErrorCode::kTooLarge) return make_error(import_too_large_text(seen_size));
    return make_error("读取文件失败：" + bytes.error());
  }
  return parse_import_document(*bytes);
}

Result<ImportInput> parse_import_document(std::string_view bytes) {
  Result<Json> parsed = parse_json(bytes);
  if (!parsed) return make_error("JSON 解析失败：" + parsed.error());
  Json& document = *parsed;

  ImportInput input;
  if (document.is_object()) {
    // Tombstones of another type are ignored and the import goes on, while a bad "plans" is
    // refused.
    if (Json* tombstones = find_key_mut(document, "tombstones"); tombstones != nullptr && tombstones->is_array()) {
      input.tombstones = elements(*tombstones);
    }
    Json* plans = find_key_mut(document, "plans");
    if (plans == nullptr) return make_error(kWrongShape);
    if (!plans->is_array()) return make_error(kPlansNotArray);
    input.plans = elements(*plans);
  } else if (document.is_array()) {
    input.plans = elements(document);
  } else {
    return make_error(kWrongShape);
  }

  // Tombstones alone are not enough: a document with an empty plan array stops here.
  if (input.plans.empty()) return make_error(kNoPlans);
  if (input.plans.size() > kImportMaxPlans) return make_error(count_text("计划条数", input.plans.size(), kImportMaxPlans));
  if (input.tombstones.size() > kImportMaxTombstones) {
    return make_error(count_text("删除记录", input.tombstones.size(), kImportMaxTombstones));
  }

  // The vectors go along with the document because its own arrays were emptied by elements(). An
  // error refuses the import; a true value only sets the warning.
  Result<bool> warning = verify_export_checksums(document, input.plans, input.tombstones);
  if (!warning) return std::move(warning).take_error();
  input.checksum_warning = *warning;
  return input;
}

}  // namespace vaskel
