// The JSON import's reading of a chosen file: its size and kind checked on the open file
// before it is read, its nesting bounded before it is parsed, its shape (a plan array, or an
// object with a "plans" array and optional "tombstones"), the plan and tombstone limits and
// the checksum check. Nothing here touches the store, so every refusal changes nothing.
// Any thread; no lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/result.h"

namespace vaskel {

inline constexpr std::uintmax_t kImportMaxBytes = 33554432;  // 32 MiB; exactly this passes
inline constexpr std::size_t kImportMaxPlans = 50000;
inline constexpr std::size_t kImportMaxTombstones = 20000;

struct ImportInput {
  std::vector<Json> plans;
  std::vector<Json> tombstones;
  // A checksum that matched neither form of its array while "count" did not match either.
  bool checksum_warning = false;
};

// "文件过大（{size / MiB with one decimal} MB），单次导入上限 32 MB".
std::string import_too_large_text(std::uintmax_t size);

// Reads and checks the file. Errors, each the whole answer text: the size text above;
// "读取文件失败：…" (the system's message; also for a file that is no regular file);
// "JSON 解析失败：…"; the shape, empty, count and algorithm texts of the import.
Result<ImportInput> read_import_file(const std::filesystem::path& path);

// The checks after reading, on the bytes of a file.
Result<ImportInput> parse_import_document(std::string_view bytes);

}  // namespace vaskel
