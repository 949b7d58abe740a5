// The desktop shell's pure parts: page protocol, page embedding, autostart entry, dialogs.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "embedded_pages.h"
#include "shell/gtk/desktop_entry.h"
#include "shell/gtk/file_dialogs.h"
#include "shell/gtk/page_protocol.h"
#include "shell/gtk/runtime_script.h"
#include "shell/page_set.h"

namespace vaskel::gtk {
namespace {

TEST(PageProtocol, MapsRequestUrisToPageKeys) {
  struct Row {
    const char* uri;
    std::optional<std::string> path;
  };
  // Scheme and host match in any letter case, an empty path or "/" becomes /index.html, and query
  // and fragment are cut off. Dot segments are refused rather than resolved, even when spelled
  // %2e%2e, so they have to be looked for after decoding. A decoded NUL, a cut-off or non-hex
  // escape, a port, or a host that merely begins with "app" also gives nullopt.
  const Row rows[] = {
      {"vaskel://app/index.html", "/index.html"},
      {"vaskel://app/", "/index.html"},
      {"vaskel://app", "/index.html"},
      {"VASKEL://APP/js/app.js", "/js/app.js"},
      {"vaskel://app/js/app.js?v=2#top", "/js/app.js"},
      {"vaskel://app/sounds/%E9%93%83.wav", "/sounds/\xE9\x93\x83.wav"},
      {"vaskel://app/a%20b.css", "/a b.css"},
      {"vaskel://app/../etc/passwd", std::nullopt},
      {"vaskel://app/js/%2e%2e/x", std::nullopt},
      {"vaskel://app/./index.html", std::nullopt},
      {"vaskel://app/bad%2", std::nullopt},
      {"vaskel://app/bad%zz", std::nullopt},
      {"vaskel://app/nul%00.html", std::nullopt},
      {"vaskel://application/index.html", std::nullopt},
      {"vaskel://app:80/index.html", std::nullopt},
      {"https://app/index.html", std::nullopt},
      {"", std::nullopt},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(page_path_from_uri(row.uri), row.path) << row.uri;
  }
}

TEST(PageProtocol, NavigationStaysInsideThePageOrigin) {
  EXPECT_TRUE(is_page_origin_uri("vaskel://app/editor.html"));
  // The one accepted address here that lacks the page scheme.
  EXPECT_TRUE(is_page_origin_uri("about:blank"));
  EXPECT_FALSE(is_page_origin_uri("https://example.com/"));
  EXPECT_FALSE(is_page_origin_uri("file:///etc/passwd"));
  EXPECT_FALSE(is_page_origin_uri("vaskel://other/index.html"));
  // A page name works with or without its leading slash; the result has exactly one.
  EXPECT_EQ(page_uri("index.html"), "vaskel://app/index.html");
  EXPECT_EQ(page_uri("/drawer.html"), "vaskel://app/drawer.html");
}

TEST(PageProtocol, MimeTypesByExtension) {
  struct Row {
    const char* path;
    const char* type;
  };
  // Only the last extension of the final path component counts, in any letter case:
  // xlsx.full.min.js goes by "js", while the dot in /dir.d/file belongs to a folder, so that path
  // gets the fallback type, as a name without a dot does.
  const Row rows[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/js/app.js", "text/javascript; charset=utf-8"},
      {"/js/mod.MJS", "text/javascript; charset=utf-8"},
      {"/css/tokens.css", "text/css; charset=utf-8"},
      {"/img/pet.png", "image/png"},
      {"/img/icon.svg", "image/svg+xml"},
      {"/sounds/ring.wav", "audio/wav"},
      {"/vendor/xlsx.full.min.js", "text/javascript; charset=utf-8"},
      {"/README", "application/octet-stream"},
      {"/dir.d/file", "application/octet-stream"},
  };
  for (const Row& row : rows) EXPECT_EQ(page_mime_type(row.path), row.type) << row.path;
}

// Reads in binary so the comparison is byte for byte. A file that can't be opened gives an empty
// string, which then shows up as a mismatch in the caller.
std::string read_source(const std::string& relative) {
  std::ifstream in(std::string(VASKEL_SOURCE_DIR) + "/" + relative, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(PageEmbedding, EveryFileRoundTripsWithItsKey) {
  auto files = embedded_pages();
  // Stops here on another count, because the loop indexes expected by position. A page added to
  // the folder needs its entry below, in the right place.
  ASSERT_EQ(files.size(), 4u);
  const char* expected[] = {"/conformance.html", "/conformance.js", "/conformance_util.js",
                            "/drag.html"};
  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(files[i].path, expected[i]);
    Result<std::string> bytes = decompress_brotli(files[i].brotli_bytes);
    ASSERT_TRUE(bytes.ok()) << bytes.error();
    // The key starts with a slash, so it joins the folder name without a separator.
    EXPECT_EQ(*bytes, read_source("tests/smoke/pages" + std::string(files[i].path)));
    EXPECT_LT(files[i].brotli_bytes.size(), bytes->size());
  }
}

TEST(PageEmbedding, DamagedOrOversizedDataIsRefused) {
  std::string_view packed = embedded_pages()[0].brotli_bytes;
  EXPECT_FALSE(decompress_brotli(packed.substr(0, packed.size() / 2)).ok());
  EXPECT_FALSE(decompress_brotli("not brotli at all").ok());
  // The data is intact here; the 16-byte limit on the decompressed size is what makes it fail.
  EXPECT_FALSE(decompress_brotli(packed, 16).ok());
  // A complete stream followed by two extra bytes must fail too, so reaching the end of the stream
  // isn't enough: the input has to be used up.
  std::string trailing(packed);
  trailing += "xx";
  EXPECT_FALSE(decompress_brotli(trailing).ok());
}

TEST(DesktopEntry, ExecArgumentsAreQuotedAndEscaped) {
  struct Row {
    const char* argument;
    const char* exec;
  };
  const Row rows[] = {
      {"/usr/bin/vaskel", "/usr/bin/vaskel"},
      {"/opt/My Apps/vaskel", "\"/opt/My Apps/vaskel\""},
      {"/opt/100%/vaskel", "/opt/100%%/vaskel"},
      {"/opt/a\"b", "\"/opt/a\\\\\"b\""},
      {"/opt/$HOME`x`", "\"/opt/\\\\$HOME\\\\`x\\\\`\""},
      {"/opt/back\\slash", "\"/opt/back\\\\\\\\slash\""},
      {"/opt/new\nline", "\"/opt/new\\nline\""},
      {"/opt/工作/vaskel", "/opt/工作/vaskel"},
      {"", "\"\""},
  };
  for (const Row& row : rows) EXPECT_EQ(quote_exec_argument(row.argument), row.exec) << row.argument;
}

TEST(DesktopEntry, WholeEntry) {
  // Key order and the final newline are part of the comparison. shell_probe.cpp spells out the
  // same entry by hand, so a change to the text has to be made there as well.
  EXPECT_EQ(autostart_entry_text("Vaskel", {"/opt/My Apps/vaskel"}),
            "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Vaskel\n"
            "Exec=\"/opt/My Apps/vaskel\"\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
}

TEST(FileDialogs, SaveAppendsTheFilterExtensionOnlyWhenNoneWasTyped) {
  FileFilter json{"JSON", {"json"}};
  FileFilter any{"全部", {"*"}};
  EXPECT_EQ(with_default_extension("/home/u/计划导出", &json), "/home/u/计划导出.json");
  EXPECT_EQ(with_default_extension("/home/u/plans.json", &json), "/home/u/plans.json");
  // A typed extension wins even when it differs from the chosen filter.
  EXPECT_EQ(with_default_extension("/home/u/plans.txt", &json), "/home/u/plans.txt");
  // The dot in the folder name u.d doesn't count as an extension.
  EXPECT_EQ(with_default_extension("/home/u.d/plans", &json), "/home/u.d/plans.json");
  EXPECT_EQ(with_default_extension("/home/u/plans", &any), "/home/u/plans");
  EXPECT_EQ(with_default_extension("/home/u/plans", nullptr), "/home/u/plans");
}

TEST(RuntimeScript, CarriesTheKeyAsAStringLiteral) {
  std::string script = runtime_script("0123abcd");
  // The match is on exact text, so the variable's name, spacing and quotes all matter.
  EXPECT_NE(script.find("var key = \"0123abcd\";"), std::string::npos);
  EXPECT_NE(script.find(kDragRegionAttribute), std::string::npos);
  EXPECT_NE(script.find(kStartDragCommand), std::string::npos);
}

}  // namespace
}  // namespace vaskel::gtk
