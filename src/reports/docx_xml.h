// The WordprocessingML pieces of the biweekly document: text escaping and the three paragraph
// forms, and the fixed package parts. Every part is one line of XML with its declaration;
// elements follow the schema's sequence, which validating word processors insist on.
// Thread: any.
#pragma once

#include <string>
#include <string_view>

#include "base/clock.h"

namespace vaskel {

// The text with every character XML 1.0 forbids removed (controls other than tab, line feed
// and carriage return; U+FFFE, U+FFFF; bytes that are not UTF-8, lone surrogates among them),
// then " & ' < > written as entities. Safe in element text and in quoted attributes.
std::string xml_escape(std::string_view text);

enum class Weight { kPlain, kBold };

// <w:rPr>: the font for all four scripts, bold when asked, the size in half points.
std::string docx_run_props(std::string_view font, int half_points, Weight weight);

// A paragraph of one run: spacing `before` (twentieths of a point) and after 0, exact lines
// of 28 pt, a first-line indent of two characters, justification `justification` ("left",
// "both", "center"), the run in `font` at 16 pt.
std::string docx_paragraph(std::string_view text, std::string_view font, std::string_view justification, int before);

// A left-justified paragraph of two runs in 仿宋_GB2312 at 16 pt, each bold or not.
std::string docx_two_run_paragraph(std::string_view first, Weight first_weight, std::string_view second,
                                   Weight second_weight);

// The document's title paragraph: style Heading1, centred, 方正小标宋简体 at 22 pt.
std::string docx_title_paragraph(std::string_view text);

// The A4 portrait section properties that end the body.
std::string docx_section_properties();

// word/document.xml around a body of paragraphs (the section properties are added).
std::string docx_document_xml(std::string_view paragraphs);

std::string docx_content_types_xml();
std::string docx_package_relationships_xml();
std::string docx_document_relationships_xml();
std::string docx_styles_xml();
std::string docx_app_xml();
// Core properties: the title, creator "Vaskel", created and modified at `local_time`
// (docx_local_time).
std::string docx_core_xml(std::string_view title, std::string_view local_time);

// RFC 3339 local time with its offset ("2025-03-05T09:30:00+08:00", never "Z"); the seconds'
// fraction only when not zero, in 3, 6 or 9 digits.
std::string docx_local_time(WallTime time);

}  // namespace vaskel
