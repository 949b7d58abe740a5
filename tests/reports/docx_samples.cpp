// Writes the two biweekly documents that tests/reports/run.sh hands to Python's zipfile,
// python-docx and LibreOffice: empty.docx (no plans) and populated.docx (every section, and
// texts that try to break the XML). The report day is Wednesday 5 March 2025 in Shanghai.
// Usage: reports_docx_samples OUT_DIR
#include <stdlib.h>

#include <filesystem>
#include <iostream>
#include <string>

#include "base/clock.h"
#include "reports/biweekly_docx.h"
#include "store/store.h"
#include "store/time_text.h"

namespace {

using vaskel::Json;

// 10,000 characters, markup among them.
std::string long_title() {
  std::string title;
  for (int index = 0; index < 10'000; ++index) title += index % 100 == 99 ? "<" : "长";
  return title;
}

vaskel::Store populated_store() {
  vaskel::Store store;
  store.settings = {{"tags", {{{"name", "会议"}}, {{"name", "休假"}, {"noReport", true}}}}};
  store.plans = {
      {{"title", "验收方案评审"}, {"importance", 4}, {"summary", "确认 A&B 两期 <范围>"},
       {"remindAt", "2025-03-06T02:00:00.000Z"}},
      {{"title", "年度目标分解"}, {"importance", 4}, {"status", "done"}, {"completedAt", "2025-02-25T08:00:00.000Z"}},
      {{"title", "周报提交"}, {"status", "done"}, {"remindAt", "2025-02-20T01:00:00.000Z"},
       {"completedAt", "2025-02-20T09:00:00.000Z"}, {"tags", {"会议"}}},
      {{"title", "<w:p>伪造段落</w:p>"}, {"importance", 2}, {"content", "响铃\x07之后\"引号\"与'撇号'"},
       {"remindAt", "2025-02-21T02:00:00.000Z"}},
      {{"title", "例会准备"}, {"remindAt", "2025-03-06T01:00:00.000Z"}},
      {{"title", "培训报名"}, {"remindAt", "2025-03-12T01:00:00.000Z"}},
      {{"title", long_title()}, {"remindAt", "2025-03-14T01:00:00.000Z"}},
      {{"title", "紧急事项"}, {"importance", 5}, {"remindAt", "2025-03-06T01:00:00.000Z"}},
      {{"title", "私人事务"}, {"tags", {"休假"}}, {"remindAt", "2025-03-06T01:00:00.000Z"}},
  };
  return store;
}

bool write_sample(const vaskel::Store& store, const std::filesystem::path& path) {
  const vaskel::Result<vaskel::BiweeklyExport> exported = vaskel::prepare_biweekly_export(store, std::nullopt);
  if (!exported.ok()) {
    std::cerr << path << ": " << exported.error() << "\n";
    return false;
  }
  const vaskel::Status written = vaskel::write_biweekly_docx(path, exported->package);
  if (!written.ok()) {
    std::cerr << path << ": " << written.error() << "\n";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: reports_docx_samples OUT_DIR\n";
    return 2;
  }
  // Without tzdata, the equivalent rule; glibc would otherwise fall back to UTC silently.
  setenv("TZ", std::filesystem::exists("/usr/share/zoneinfo/Asia/Shanghai") ? "Asia/Shanghai" : "CST-8", 1);
  vaskel::FakeClock clock(*vaskel::parse_stored_time_text("2025-03-05T01:30:00.250Z"));
  vaskel::ScopedClock installed(clock);
  const std::filesystem::path folder = argv[1];
  const bool empty = write_sample(vaskel::Store{}, folder / "empty.docx");
  const bool populated = write_sample(populated_store(), folder / "populated.docx");
  return empty && populated ? 0 : 1;
}
