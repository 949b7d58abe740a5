/*
 * Pins the exact text of the WordprocessingML fragments that make up a report document. Escaping
 * comes first, since the paragraph builders put caller text and font names into markup. The
 * builders are then compared as whole strings, so a moved, missing or extra element fails. The
 * last test covers the timestamp text, which depends on the process time zone.
 */
#include "reports/docx_xml.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/scoped_time_zone.h"
#include "reports/report_test_support.h"

namespace vaskel {
namespace {

using testing::ms;
using testing::ScopedTimeZone;

// The input is taken as plain text, never as markup that is already escaped, so "&amp;" becomes
// "&amp;amp;". Forbidden characters and broken UTF-8 vanish without a replacement character.
TEST(XmlEscapeTest, EscapesMarkupAndDropsWhatXmlForbids) {
  // std::string rather than const char*, because one case holds a NUL byte and needs its length of
  // 8 given explicitly.
  struct Case {
    std::string text;
    std::string escaped;
  };
  // The borders matter here: a sequence cut short at the end (E4 B8) is dropped, while U+0085 and
  // U+10FFFF, the highest code point, are kept.
  const Case cases[] = {
      {"a & b", "a &amp; b"},
      {"<w:p>", "&lt;w:p&gt;"},
      {R"(say "hi" 'ok')", "say &quot;hi&quot; &apos;ok&apos;"},
      {"&amp;", "&amp;amp;"},
      {"</w:t></w:r><w:r><w:t>", "&lt;/w:t&gt;&lt;/w:r&gt;&lt;w:r&gt;&lt;w:t&gt;"},
      // Controls go, except tab, line feed and carriage return.
      {"bell\x07!", "bell!"},
      {std::string("nul\0here", 8), "nulhere"},
      {"\x01\x02\x1B\x1F", ""},
      {"tab\tlf\ncr\r", "tab\tlf\ncr\r"},
      // Characters XML 1.0 has no place for.
      {"\xEF\xBF\xBE\xEF\xBF\xBF", ""},                // U+FFFE, U+FFFF
      {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},                // U+FFFD itself stays
      {"lone \xED\xA0\x80 surrogate", "lone  surrogate"},  // U+D800 as bytes
      {"bad \xFF\xC0 bytes \xE4\xB8", "bad  bytes "},
      // Everything else passes unchanged.
      {"\xC2\x85 \xF4\x8F\xBF\xBF 😀 双周", "\xC2\x85 \xF4\x8F\xBF\xBF 😀 双周"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(xml_escape(c.text), c.escaped) << c.text;
  }
}

TEST(DocxXmlTest, ParagraphFormsHoldTheirElementsInSchemaOrder) {
  EXPECT_EQ(docx_run_props("黑体", 32, Weight::kPlain),
            R"(<w:rPr><w:rFonts w:ascii="黑体" w:hAnsi="黑体" w:eastAsia="黑体" w:cs="黑体"/>)"
            R"(<w:sz w:val="32"/><w:szCs w:val="32"/></w:rPr>)");
  // The font name lands in attribute values, so it is escaped like text, in all four slots. Bold
  // adds its two elements ahead of the sizes.
  EXPECT_EQ(docx_run_props("A&B", 44, Weight::kBold),
            R"(<w:rPr><w:rFonts w:ascii="A&amp;B" w:hAnsi="A&amp;B" w:eastAsia="A&amp;B" w:cs="A&amp;B"/>)"
            R"(<w:b/><w:bCs/><w:sz w:val="44"/><w:szCs w:val="44"/></w:rPr>)");
  // Appears twice in the expected paragraph: once in the paragraph's own properties and once in
  // the run.
  const std::string heiti = docx_run_props("黑体", 32, Weight::kPlain);
  EXPECT_EQ(docx_paragraph("一、<重点>", "黑体", "left", 60),
            R"(<w:p><w:pPr><w:spacing w:before="60" w:after="0" w:line="560" w:lineRule="exact"/>)"
            R"(<w:ind w:firstLineChars="200"/><w:jc w:val="left"/>)" +
                heiti + "</w:pPr><w:r>" + heiti + R"(<w:t xml:space="preserve">一、&lt;重点&gt;</w:t></w:r></w:p>)");
  const std::string plain = docx_run_props("仿宋_GB2312", 32, Weight::kPlain);
  const std::string bold = docx_run_props("仿宋_GB2312", 32, Weight::kBold);
  // The paragraph's own properties use the plain weight even though the first run is bold.
  // xml:space="preserve" keeps the blanks around 备注, which a reader could otherwise strip.
  EXPECT_EQ(docx_two_run_paragraph("1.绩效", Weight::kBold, " 备注 ", Weight::kPlain),
            R"(<w:p><w:pPr><w:spacing w:before="0" w:after="0" w:line="560" w:lineRule="exact"/>)"
            R"(<w:ind w:firstLineChars="200"/><w:jc w:val="left"/>)" +
                plain + "</w:pPr><w:r>" + bold + R"(<w:t xml:space="preserve">1.绩效</w:t></w:r><w:r>)" + plain +
                R"(<w:t xml:space="preserve"> 备注 </w:t></w:r></w:p>)");
  const std::string title = docx_run_props("方正小标宋简体", 44, Weight::kPlain);
  // Unlike the body forms, the title has a style and no first-line indent.
  EXPECT_EQ(docx_title_paragraph("双周例会汇报材料"),
            R"(<w:p><w:pPr><w:pStyle w:val="Heading1"/>)"
            R"(<w:spacing w:before="340" w:after="270" w:line="576" w:lineRule="auto"/><w:jc w:val="center"/>)" +
                title + "</w:pPr><w:r>" + title + R"(<w:t xml:space="preserve">双周例会汇报材料</w:t></w:r></w:p>)");
}

// Core properties carry the local time with its offset, never "Z", and a fraction only when
// the clock has one.
TEST(DocxXmlTest, LocalTimeCarriesItsOffset) {
  struct Case {
    const char* zone;
    const char* instant;
    // Kept apart from the instant, which is passed on in whole seconds only.
    std::int64_t nanoseconds;
    const char* text;
  };
  // The fraction is written in groups of three digits, as many as needed: 250'000'000 gives .250,
  // 123'456'000 gives .123456, and 5'000'000 keeps its leading zeros as .005.
  const Case cases[] = {
      {"Asia/Shanghai", "2025-03-05T01:30:00.000Z", 0, "2025-03-05T09:30:00+08:00"},
      {"Asia/Shanghai", "2025-03-05T01:30:00.000Z", 250'000'000, "2025-03-05T09:30:00.250+08:00"},
      {"Asia/Shanghai", "2025-03-05T01:30:00.000Z", 5'000'000, "2025-03-05T09:30:00.005+08:00"},
      {"Asia/Shanghai", "2025-03-05T01:30:00.000Z", 123'456'000, "2025-03-05T09:30:00.123456+08:00"},
      {"Asia/Shanghai", "2025-03-05T01:30:00.000Z", 123'456'789, "2025-03-05T09:30:00.123456789+08:00"},
      {"Asia/Shanghai", "2024-12-31T16:00:00.000Z", 0, "2025-01-01T00:00:00+08:00"},
      {"UTC", "2025-03-05T01:30:00.000Z", 0, "2025-03-05T01:30:00+00:00"},
      {"America/New_York", "2025-01-15T17:45:30.000Z", 0, "2025-01-15T12:45:30-05:00"},
      {"America/New_York", "2025-07-15T17:45:30.000Z", 0, "2025-07-15T13:45:30-04:00"},
      {"Asia/Kolkata", "2025-03-05T01:30:00.000Z", 0, "2025-03-05T07:00:00+05:30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.zone << " " << c.instant);
    ScopedTimeZone zone(c.zone);
    if (std::string(c.zone) == "Asia/Kolkata" && !std::filesystem::exists("/usr/share/zoneinfo/Asia/Kolkata")) {
      // POSIX rules count the offset westward, so -5:30 means five and a half hours ahead of UTC.
      zone.set("IST-5:30");
    }
    // The instants all end in .000, so the division loses nothing.
    EXPECT_EQ(docx_local_time(WallTime{ms(c.instant) / 1000, c.nanoseconds}), c.text);
  }
}

}  // namespace
}  // namespace vaskel
