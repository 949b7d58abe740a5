/*
 * Builds the biweekly report as a Word package in memory, then writes it to disk as a separate
 * step. Classified items become paragraphs, the paragraphs become the document body, and the body
 * joins the fixed parts that go into a stored ZIP. The text helpers rely on the lists and counts
 * having been filled together by compute_biweekly. Nothing here touches the file system until the
 * finished bytes are handed to the atomic writer.
 */
#include "reports/biweekly_docx.h"

#include <cstdio>
#include <utility>

#include "base/atomic_writer.h"
#include "reports/docx_xml.h"
#include "reports/zip_writer.h"

namespace vaskel {
namespace {

constexpr std::string_view kBodyFont = "仿宋_GB2312";
constexpr std::string_view kHeadingFont = "黑体";
constexpr std::string_view kEmptySection = "（本周期无相关事项）";
constexpr std::size_t kListedOpenTitles = 5;

std::string heading(std::string_view text, int before) { return docx_paragraph(text, kHeadingFont, "left", before); }

std::string empty_line() { return docx_paragraph(kEmptySection, kBodyFont, "left", 0); }

std::string item_lines(const std::vector<BiweeklyItem>& items, NotStartedLabel not_started) {
  std::string out;
  for (std::size_t index = 0; index < items.size(); ++index) {
    // Numbering starts at 1 in each list, so every section counts its items afresh.
    out += biweekly_item_line(index + 1, items[index], not_started);
  }
  return out;
}

}  // namespace

std::string biweekly_item_line(std::size_t number, const BiweeklyItem& item, NotStartedLabel not_started) {
  const std::string first = std::to_string(number) + "." + item.title;
  std::string second;
  if (!item.text.empty()) second = "。" + item.text;
  second += "（";
  second += item.kind == DateKind::kCompletion ? "完成时间" : "计划时间";
  second += "：" + item.date;
  // The label is dropped only when both conditions hold, so under kHidden an overdue or finished
  // item still shows its state.
  if (!(not_started == NotStartedLabel::kHidden && item.label == kLabelNotStarted)) {
    second += "，";
    second += item.label;
  }
  second += "）";
  return docx_two_run_paragraph(first, Weight::kPlain, second, Weight::kPlain);
}

std::string biweekly_summary_text(const BiweeklyData& data) {
  const std::size_t total = data.previous_items.size();
  char rate[32];
  // An empty list gives 0.0 instead of dividing by zero. With 2 of 3 items done the text is
  // "66.7".
  std::snprintf(rate, sizeof rate, "%.1f",
                total == 0 ? 0.0 : static_cast<double>(data.previous_done) * 100.0 / static_cast<double>(total));
  std::string text = "综上，上双周共列入非重点工作计划 " + std::to_string(total) + " 项，已完成 " +
                     std::to_string(data.previous_done) + " 项、未完成 " + std::to_string(data.previous_open) +
                     " 项，完成率 " + rate + "%";
  if (data.previous_open > 0) {
    text += "；未完成事项：";
    std::size_t listed = 0;
    for (const BiweeklyItem& item : data.previous_items) {
      // This test must match the one that counts previous_open; otherwise the titles listed and
      // the number given would disagree.
      if (item.label == kLabelDone) continue;
      if (listed == kListedOpenTitles) break;
      if (listed > 0) text += "；";
      text += item.title;
      ++listed;
    }
    // The total appears only when titles were left out: 7 open items give five titles and then " 等
    // 7 项", while 5 open items give five titles alone.
    if (data.previous_open > kListedOpenTitles) text += " 等 " + std::to_string(data.previous_open) + " 项";
    text += "，需持续跟踪";
  }
  text += "。";
  return text;
}

std::string biweekly_document_body(const BiweeklyData& data) {
  std::string body = docx_title_paragraph(kBiweeklyTitle);
  body += heading("一、重点跟踪事项情况", 60);
  body += data.key_items.empty() ? empty_line() : item_lines(data.key_items, NotStartedLabel::kShown);
  body += heading("二、上双周（月）工作完成情况", 180);
  if (data.previous_items.empty()) {
    body += empty_line();
  } else {
    body += item_lines(data.previous_items, NotStartedLabel::kShown);
    // The summary is written only for a non-empty section, so a report never states a completion
    // rate over no items.
    body += docx_paragraph(biweekly_summary_text(data), kBodyFont, "both", 60);
  }
  body += heading("三、下双周（月）工作计划", 180);
  // Plans for the coming period have mostly not begun, so the label that would say so is left off
  // in this section only.
  body += data.next_items.empty() ? empty_line() : item_lines(data.next_items, NotStartedLabel::kHidden);
  body += heading("四、其他事项", 180);
  body += docx_two_run_paragraph("1.绩效指标情况", Weight::kBold, "（备注：分析原因、提出举措。）", Weight::kPlain);
  body += docx_two_run_paragraph("2.政策解读", Weight::kBold, "（备注：本专业最新发布的重要文件或要求。）", Weight::kPlain);
  return body;
}

std::vector<DocxPart> biweekly_docx_parts(const BiweeklyData& data, WallTime now) {
  std::vector<DocxPart> parts;
  // The names are paths inside the package. They must agree with the content types and the
  // relationship targets in docx_xml.cpp; renaming or adding a part means changing those too.
  parts.push_back({"[Content_Types].xml", docx_content_types_xml()});
  parts.push_back({"_rels/.rels", docx_package_relationships_xml()});
  parts.push_back({"word/_rels/document.xml.rels", docx_document_relationships_xml()});
  parts.push_back({"word/document.xml", docx_document_xml(biweekly_document_body(data))});
  parts.push_back({"word/styles.xml", docx_styles_xml()});
  parts.push_back({"docProps/core.xml", docx_core_xml(kBiweeklyTitle, docx_local_time(now))});
  parts.push_back({"docProps/app.xml", docx_app_xml()});
  return parts;
}

Result<std::string> build_biweekly_docx(const BiweeklyData& data, WallTime now) {
  const std::vector<DocxPart> parts = biweekly_docx_parts(data, now);
  std::vector<ZipEntry> entries;
  entries.reserve(parts.size());
  for (const DocxPart& part : parts) entries.push_back(ZipEntry{part.name, part.xml});
  return write_stored_zip(entries);
}

Result<BiweeklyExport> prepare_biweekly_export(const Store& store,
                                               const std::optional<std::vector<std::string>>& excluded) {
  const BiweeklyReport report = make_biweekly_report(store, excluded);
  Result<std::string> package = build_biweekly_docx(report.data, clock().wall());
  // The only failure comes from packing the ZIP, and its error is passed on unchanged.
  if (!package) return std::move(package).take_error();
  return BiweeklyExport{report.file_name, std::move(package).value()};
}

Status write_biweekly_docx(const std::filesystem::path& path, std::string_view package) {
  return write_file_atomic(path, package, FileAccess::kUmask);
}

}  // namespace vaskel
