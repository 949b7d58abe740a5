/*
 * Produces the XML text of the parts of a Word package. Small builders make runs and paragraphs as
 * strings, and the part builders wrap them in the declaration, namespaces and fixed markup. Text
 * from outside passes through xml_escape once, inside the run, property and core builders, so
 * callers hand in plain text; docx_document_xml is the exception and takes finished markup.
 * Element order in the strings matters, because the WordprocessingML schema prescribes the
 * sequence of child elements.
 */
#include "reports/docx_xml.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "base/local_time.h"
#include "base/utf8.h"

namespace vaskel {
namespace {

constexpr std::string_view kDeclaration = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";
constexpr std::string_view kWordNamespace = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr std::string_view kBodyFont = "仿宋_GB2312";
constexpr std::string_view kTitleFont = "方正小标宋简体";
// Font sizes are in half-points: 32 is 16 pt and 44 is 22 pt.
constexpr int kBodyHalfPoints = 32;
constexpr int kTitleHalfPoints = 44;
// Exact line spacing of the body, in twentieths of a point (28 pt).
constexpr std::string_view kBodySpacing = R"(w:line="560" w:lineRule="exact")";
// With lineRule "auto" the line value is in 240ths of a line, so 576 is 2.4 lines, while before
// and after are twentieths of a point: 340 is 17 pt.
constexpr std::string_view kTitleSpacing = R"(<w:spacing w:before="340" w:after="270" w:line="576" w:lineRule="auto"/>)";

// The characters XML 1.0 allows. Other control characters, surrogates, U+FFFE and U+FFFF make a
// document ill-formed, even when written as a character reference.
bool is_xml_char(char32_t c) {
  return c == 0x09 || c == 0x0A || c == 0x0D || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

std::string run(std::string_view text, std::string_view run_props) {
  std::string out = "<w:r>";
  out += run_props;
  // Without xml:space="preserve" Word drops spaces at the start and end of the text.
  out += R"(<w:t xml:space="preserve">)";
  out += xml_escape(text);
  out += "</w:t></w:r>";
  return out;
}

}  // namespace

std::string xml_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t position = 0; position < text.size();) {
    const std::size_t start = position;
    // decode_code_point moves position past what it read, so start to position spans the bytes of
    // this character.
    const char32_t c = decode_code_point(text, position);
    // The decoder gives U+FFFD for a byte that starts no valid sequence; a real U+FFFD in the
    // text takes three bytes.
    if (c == 0xFFFD && position - start != 3) continue;
    // The character is dropped rather than escaped, since no escape would be legal: the bytes 'a',
    // 0x01, '<', 'b' become "a&lt;b".
    if (!is_xml_char(c)) continue;
    switch (c) {
      case '"': out += "&quot;"; break;
      case '&': out += "&amp;"; break;
      case '\'': out += "&apos;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      // The original bytes are copied, so nothing has to be encoded again.
      default: out.append(text.substr(start, position - start)); break;
    }
  }
  return out;
}

std::string docx_run_props(std::string_view font, int half_points, Weight weight) {
  const std::string escaped_font = xml_escape(font);
  const std::string size = std::to_string(half_points);
  std::string out = "<w:rPr><w:rFonts";
  // Word picks a font by the script of each character. Naming the same font for all four keeps
  // Latin letters and digits from falling back to another one.
  for (std::string_view script : {"ascii", "hAnsi", "eastAsia", "cs"}) {
    out += " w:";
    out += script;
    out += "=\"" + escaped_font + "\"";
  }
  out += "/>";
  // The schema wants bold between the fonts and the sizes. The bCs and szCs elements repeat the
  // setting for complex scripts.
  if (weight == Weight::kBold) out += "<w:b/><w:bCs/>";
  out += "<w:sz w:val=\"" + size + "\"/><w:szCs w:val=\"" + size + "\"/></w:rPr>";
  return out;
}

std::string docx_paragraph(std::string_view text, std::string_view font, std::string_view justification, int before) {
  const std::string run_props = docx_run_props(font, kBodyHalfPoints, Weight::kPlain);
  // The before value is in twentieths of a point, so 60 is 3 pt and 180 is 9 pt.
  std::string out = "<w:p><w:pPr><w:spacing w:before=\"" + std::to_string(before) + "\" w:after=\"0\" ";
  out += kBodySpacing;
  // firstLineChars is in hundredths of a character, so 200 indents the first line by two
  // characters whatever the font size.
  out += R"(/><w:ind w:firstLineChars="200"/><w:jc w:val=")" + xml_escape(justification) + "\"/>";
  // Inside w:pPr these properties format the paragraph mark; the text needs its own copy in the
  // run below.
  out += run_props;
  out += "</w:pPr>";
  out += run(text, run_props);
  out += "</w:p>";
  return out;
}

std::string docx_two_run_paragraph(std::string_view first, Weight first_weight, std::string_view second,
                                   Weight second_weight) {
  std::string out = R"(<w:p><w:pPr><w:spacing w:before="0" w:after="0" )";
  out += kBodySpacing;
  out += R"(/><w:ind w:firstLineChars="200"/><w:jc w:val="left"/>)";
  // The paragraph mark stays plain even when a run is bold.
  out += docx_run_props(kBodyFont, kBodyHalfPoints, Weight::kPlain);
  out += "</w:pPr>";
  out += run(first, docx_run_props(kBodyFont, kBodyHalfPoints, first_weight));
  out += run(second, docx_run_props(kBodyFont, kBodyHalfPoints, second_weight));
  out += "</w:p>";
  return out;
}

std::string docx_title_paragraph(std::string_view text) {
  const std::string run_props = docx_run_props(kTitleFont, kTitleHalfPoints, Weight::kPlain);
  // Heading1 must be a styleId that docx_styles_xml defines. The direct formatting after it
  // repeats the look of that style.
  std::string out = R"(<w:p><w:pPr><w:pStyle w:val="Heading1"/>)";
  out += kTitleSpacing;
  out += R"(<w:jc w:val="center"/>)";
  out += run_props;
  out += "</w:pPr>";
  out += run(text, run_props);
  out += "</w:p>";
  return out;
}

std::string docx_section_properties() {
  // Page sizes and margins are in twentieths of a point: 11906 by 16838 is A4 upright, 1440 is one
  // inch and 1800 is 1.25 inches.
  return R"(<w:sectPr><w:pgSz w:w="11906" w:h="16838"/>)"
         R"(<w:pgMar w:top="1440" w:right="1800" w:bottom="1440" w:left="1800" w:header="850" w:footer="992" w:gutter="0"/>)"
         R"(<w:cols w:space="425"/><w:docGrid w:type="lines" w:linePitch="312"/></w:sectPr>)";
}

std::string docx_document_xml(std::string_view paragraphs) {
  std::string out(kDeclaration);
  out += "<w:document xmlns:w=\"";
  out += kWordNamespace;
  out += "\"><w:body>";
  out += paragraphs;
  // The section properties must be the last child of w:body, so paragraphs cannot be added after
  // them.
  out += docx_section_properties();
  out += "</w:body></w:document>";
  return out;
}

std::string docx_content_types_xml() {
  // Parts without an Override get the type of their extension, and plain application/xml does not
  // tell Word what a part is. A new XML part therefore needs an entry here, with its name starting
  // with a slash.
  return std::string(kDeclaration) +
         R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
         R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
         R"(<Default Extension="xml" ContentType="application/xml"/>)"
         R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
         R"(<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>)"
         R"(<Override PartName="/docProps/core.xml" ContentType="application/vnd.openxmlformats-package.core-properties+xml"/>)"
         R"(<Override PartName="/docProps/app.xml" ContentType="application/vnd.openxmlformats-officedocument.extended-properties+xml"/>)"
         R"(</Types>)";
}

std::string docx_package_relationships_xml() {
  // Targets in this part are relative to the package root, and each Id must be unique within the
  // part.
  return std::string(kDeclaration) +
         R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
         R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)"
         R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="docProps/core.xml"/>)"
         R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties" Target="docProps/app.xml"/>)"
         R"(</Relationships>)";
}

std::string docx_document_relationships_xml() {
  // These targets are relative to the folder of document.xml, so "styles.xml" means
  // word/styles.xml.
  return std::string(kDeclaration) +
         R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
         R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
         R"(</Relationships>)";
}

std::string docx_styles_xml() {
  const std::string body_run = docx_run_props(kBodyFont, kBodyHalfPoints, Weight::kPlain);
  // The run defaults carry the language after the size, as the schema orders them.
  std::string default_run = body_run;
  // Inserts just before the closing tag, which works only as long as docx_run_props ends its text
  // with exactly "</w:rPr>".
  default_run.insert(default_run.size() - std::string_view("</w:rPr>").size(),
                     R"(<w:lang w:val="zh-CN" w:eastAsia="zh-CN"/>)");
  std::string out(kDeclaration);
  out += "<w:styles xmlns:w=\"";
  out += kWordNamespace;
  out += "\"><w:docDefaults><w:rPrDefault>" + default_run + "</w:rPrDefault><w:pPrDefault><w:pPr><w:spacing ";
  out += kBodySpacing;
  out += "/></w:pPr></w:pPrDefault></w:docDefaults>";
  // w:default="1" applies this style to paragraphs that name none, which is the case for the body
  // paragraphs.
  out += R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/><w:qFormat/>)";
  out += "<w:pPr><w:spacing ";
  out += kBodySpacing;
  out += "/></w:pPr>" + body_run + "</w:style>";
  out += R"(<w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/>)"
         R"(<w:basedOn w:val="Normal"/><w:next w:val="Normal"/><w:uiPriority w:val="9"/><w:qFormat/>)"
         R"(<w:pPr><w:keepNext/>)";
  out += kTitleSpacing;
  // Outline level 0 is the top level, so the title appears in Word's navigation pane.
  out += R"(<w:jc w:val="center"/><w:outlineLvl w:val="0"/></w:pPr>)";
  out += docx_run_props(kTitleFont, kTitleHalfPoints, Weight::kPlain);
  out += "</w:style></w:styles>";
  return out;
}

std::string docx_app_xml() {
  return std::string(kDeclaration) +
         R"(<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties" )"
         R"(xmlns:vt="http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes">)"
         R"(<Application>Vaskel</Application><AppVersion>2.0.1</AppVersion></Properties>)";
}

std::string docx_core_xml(std::string_view title, std::string_view local_time) {
  const std::string time = xml_escape(local_time);
  std::string out(kDeclaration);
  out += R"(<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" )"
         R"(xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" )"
         R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">)";
  out += "<dc:title>" + xml_escape(title) + "</dc:title>";
  out += "<dc:creator>Vaskel</dc:creator><cp:lastModifiedBy>Vaskel</cp:lastModifiedBy>";
  // Both times get the same value, as the document is created and last modified in one go. The
  // xsi:type attribute is required on them.
  out += R"(<dcterms:created xsi:type="dcterms:W3CDTF">)" + time + "</dcterms:created>";
  out += R"(<dcterms:modified xsi:type="dcterms:W3CDTF">)" + time + "</dcterms:modified>";
  out += "</cp:coreProperties>";
  return out;
}

std::string docx_local_time(WallTime time) {
  const std::optional<LocalFields> local = local_fields_at(time.seconds * 1000);
  LocalFields fields;
  if (local) {
    fields = *local;
  } else {
    // Beyond the zone library: UTC, which the offset then says.
    std::int64_t days = time.seconds / 86400;
    // Division rounds toward zero, so times before 1970 need one day less. For -1 second, days
    // goes from 0 to -1 and the second of the day is 86399, giving 23:59:59 on 1969-12-31.
    if (time.seconds % 86400 < 0) --days;
    const std::int64_t second_of_day = time.seconds - days * 86400;
    fields.time = LocalDateTime{civil_from_days(days), static_cast<int>(second_of_day / 3600),
                                static_cast<int>(second_of_day % 3600 / 60), static_cast<int>(second_of_day % 60)};
  }
  char buffer[96];
  int length = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d", fields.time.date.year,
                             fields.time.date.month, fields.time.date.day, fields.time.hour, fields.time.minute,
                             fields.time.second);
  const long nanoseconds = static_cast<long>(time.nanoseconds);
  // The fraction takes the shortest of 3, 6 or 9 digits that loses nothing, and is left out at
  // zero: 120000000 gives ".120", 250000 gives ".000250" and 1500 gives ".000001500".
  if (nanoseconds % 1'000'000 == 0 && nanoseconds != 0) {
    length += std::snprintf(buffer + length, sizeof buffer - length, ".%03ld", nanoseconds / 1'000'000);
  } else if (nanoseconds % 1000 == 0 && nanoseconds != 0) {
    length += std::snprintf(buffer + length, sizeof buffer - length, ".%06ld", nanoseconds / 1000);
  } else if (nanoseconds != 0) {
    length += std::snprintf(buffer + length, sizeof buffer - length, ".%09ld", nanoseconds);
  }
  const std::int64_t offset = fields.offset_seconds;
  // The sign is printed separately, so hours and minutes are taken from the absolute value: -12600
  // gives "-03:30" and 28800 gives "+08:00".
  const std::int64_t magnitude = std::llabs(offset);
  std::snprintf(buffer + length, sizeof buffer - length, "%c%02lld:%02lld", offset < 0 ? '-' : '+',
                static_cast<long long>(magnitude / 3600), static_cast<long long>(magnitude % 3600 / 60));
  return buffer;
}

}  // namespace vaskel
