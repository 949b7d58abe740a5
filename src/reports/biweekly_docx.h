// The biweekly meeting report as a Word document: the four-section meeting template filled
// from the biweekly data, as a WordprocessingML package of seven stored ZIP entries.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/result.h"
#include "reports/biweekly_report.h"
#include "store/store.h"

namespace vaskel {

inline constexpr std::string_view kBiweeklyTitle = "双周例会汇报材料";

// One item as a two-run paragraph: "{n}.{title}", then "。{text}" when there is a text and the
// date note "（完成时间：{date}，{label}）" or "（计划时间：…）"; with kHidden an item labelled
// 未开始 shows its date without the label.
enum class NotStartedLabel { kShown, kHidden };
std::string biweekly_item_line(std::size_t number, const BiweeklyItem& item, NotStartedLabel not_started);

// Section 2's closing sentence: the counts, the completion rate with one decimal (exact
// halves to the even digit) and the first five open titles.
std::string biweekly_summary_text(const BiweeklyData& data);

// The paragraphs of word/document.xml's body, section properties excluded.
std::string biweekly_document_body(const BiweeklyData& data);

// The package's entries, in the order they are written.
struct DocxPart {
  std::string name;
  std::string xml;
};
std::vector<DocxPart> biweekly_docx_parts(const BiweeklyData& data, WallTime now);

// The .docx bytes; refused only when the package would exceed the ZIP limits.
Result<std::string> build_biweekly_docx(const BiweeklyData& data, WallTime now);

// What "export_biweekly_docx" builds under the store lock, before its save dialog: the
// proposed file name and the package. The time is read from vaskel::clock().
struct BiweeklyExport {
  std::string file_name;
  std::string package;
};
Result<BiweeklyExport> prepare_biweekly_export(const Store& store,
                                               const std::optional<std::vector<std::string>>& excluded);

// Writes the package through the atomic writer; its error text on failure.
Status write_biweekly_docx(const std::filesystem::path& path, std::string_view package);

}  // namespace vaskel
