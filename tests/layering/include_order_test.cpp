// The back end's folders form one order, the one src/CMakeLists.txt builds them in: a file
// includes headers of its own folder and of folders on earlier lines only, never of a later
// line or of another folder on its own line. This reads every `#include "…"` under src/ and
// fails on any other edge, so that no folder calls back into one built after it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace vaskel {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// One line per level; the folders of a line may include the folders of earlier lines only.
const std::vector<std::vector<std::string>> kLevels = {
    {"base"},
    {"shell", "store", "sound"},
    {"backup", "reports"},
    {"core"},
    {"windows"},
    {"reminders"},
    {"commands"},
    {"app"},
};

std::optional<std::size_t> level_of(const std::string& folder) {
  for (std::size_t level = 0; level < kLevels.size(); ++level) {
    for (const std::string& name : kLevels[level]) {
      if (name == folder) return level;
    }
  }
  return std::nullopt;
}

struct Violation {
  std::string file;     // relative to src/
  std::string include;  // as written; empty when the file's own folder is not in the order
  bool operator==(const Violation&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Violation& violation) {
  if (violation.include.empty()) return out << violation.file << ": its folder is not in the order";
  return out << violation.file << " includes \"" << violation.include << "\"";
}

std::string top_folder(const fs::path& relative) { return relative.begin()->string(); }

struct Scan {
  std::size_t files = 0;
  std::size_t includes = 0;
  std::vector<Violation> violations;
};

// Every source file under `source_root`. An include that names no file under the root (a
// generated header such as "embedded_pages.h") is not a folder's and is passed over.
Scan scan_includes(const fs::path& source_root) {
  static const std::regex kInclude(R"re(^\s*#\s*include\s*"([^"]+)")re");
  Scan scan;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(source_root)) {
    const fs::path& path = entry.path();
    if (!entry.is_regular_file() || (path.extension() != ".h" && path.extension() != ".cpp")) continue;
    ++scan.files;
    const fs::path relative = fs::relative(path, source_root);
    const std::string folder = top_folder(relative);
    const std::optional<std::size_t> level = level_of(folder);
    if (!level) {
      scan.violations.push_back({relative.string(), ""});
      continue;
    }
    std::ifstream in(path);
    std::string line;
    std::smatch match;
    while (std::getline(in, line)) {
      if (!std::regex_search(line, match, kInclude)) continue;
      const std::string included = match[1].str();
      if (!fs::exists(source_root / included)) continue;
      ++scan.includes;
      const std::string target = top_folder(fs::path(included));
      if (target == folder) continue;
      const std::optional<std::size_t> target_level = level_of(target);
      if (!target_level || *target_level >= *level) scan.violations.push_back({relative.string(), included});
    }
  }
  return scan;
}

TEST(IncludeOrder, TheSourceTreeFollowsTheOrder) {
  const Scan scan = scan_includes(fs::path(VASKEL_SOURCE_DIR) / "src");
  // A scan that found nothing would pass for the wrong reason.
  EXPECT_GT(scan.files, 100u);
  EXPECT_GT(scan.includes, 300u);
  EXPECT_THAT(scan.violations, IsEmpty());
}

// A small tree with one edge of every kind: the checker must find exactly the wrong ones.
TEST(IncludeOrder, APlantedBackEdgeIsFound) {
  testing::TempDir root("vaskel-layering");
  const fs::path src = root.path() / "src";
  const auto file = [&](const std::string& name, const std::string& text) {
    fs::create_directories((src / name).parent_path());
    testing::write_file(src / name, text);
  };
  file("base/json.h", "#pragma once\n#include <string>\n");
  file("store/store.h", "#pragma once\n#include \"base/json.h\"\n");
  file("shell/shell.h", "#pragma once\n");
  file("core/app_state.h", "#pragma once\n#include \"store/store.h\"\n#include \"shell/shell.h\"\n");
  // The back-edge: the store reaching up into core.
  file("store/load.cpp", "#include \"store/store.h\"\n  #  include \"core/app_state.h\"  // the back-edge\n");
  // Two folders of one line know nothing of each other.
  file("store/saver.cpp", "#include \"shell/shell.h\"\n");
  // A generated header that lives outside src/ is not a folder's.
  file("app/main.cpp", "#include \"embedded_pages.h\"\n#include \"core/app_state.h\"\n");
  // A folder that the order does not know.
  file("extras/thing.cpp", "#include \"base/json.h\"\n");

  const Scan scan = scan_includes(src);
  std::vector<Violation> found = scan.violations;
  std::sort(found.begin(), found.end(), [](const Violation& a, const Violation& b) { return a.file < b.file; });
  EXPECT_THAT(found, ElementsAre(Violation{"extras/thing.cpp", ""}, Violation{"store/load.cpp", "core/app_state.h"},
                                 Violation{"store/saver.cpp", "shell/shell.h"}));
}

}  // namespace
}  // namespace vaskel
