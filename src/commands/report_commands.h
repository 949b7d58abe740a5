// The report commands of the pages: "get_monthly_report", "set_report_excluded_tags" and
// "export_report_html" (the monthly report), "get_biweekly_report",
// "set_biweekly_excluded_tags" and "export_biweekly_docx" (the biweekly report). Their
// figures and documents come from src/reports; here are the store lock, the save dialog in
// dialog_default_dir, the atomic write and the opening of the saved file. None runs the
// after-change step or sends an event. The store lock is never held across a dialog.
// Thread: dispatched on the UI thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "core/dispatcher.h"
#include "store/store.h"

namespace vaskel {

// The largest monthly report document saved: 8 MiB; exactly this many bytes pass.
inline constexpr std::size_t kReportHtmlMaxBytes = 8388608;
inline constexpr std::string_view kReportYearMonthError = "年月无效（月份 1-12）";
inline constexpr std::string_view kReportTooLargeError = "月报内容异常：超出体积上限";

inline constexpr std::string_view kMonthlyDialogTitle = "导出月报（网页）";
inline constexpr std::string_view kMonthlyFilterName = "网页文件";
inline constexpr std::string_view kBiweeklyDialogTitle = "导出双周报（Word）";
inline constexpr std::string_view kBiweeklyFilterName = "Word 文档";

// "Vaskel月报_YYYY-MM.html", the year zero-padded to at least four digits.
std::string monthly_report_file_name(std::int32_t year, std::uint32_t month);

// "export_report_html": checks the month, then the size, then asks where to save; writes
// `html` there atomically and opens it with the desktop's default handler. Answers {ok: true,
// path}, {ok: false, canceled: true} or {ok: false, error}.
Json export_report_html(Shell& shell, std::int32_t year, std::uint32_t month, std::string_view html);

// "export_biweekly_docx": builds the package under the store lock, then saves it as
// export_report_html does.
Json export_biweekly_docx(Shell& shell, GuardedStore& store, const std::optional<std::vector<std::string>>& excluded);

Status register_report_commands(CommandRegistry& registry);

}  // namespace vaskel
