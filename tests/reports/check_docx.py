#!/usr/bin/env python3
"""Checks of the biweekly documents that reports_docx_samples writes, from outside our code.

Usage: check_docx.py CHECK SAMPLE [FILE]
  zip SAMPLE           the package read back by zipfile: entries, CRCs, content types, XML
  docx SAMPLE          the document read by python-docx: paragraphs, runs, styles, properties
  text SAMPLE FILE     a plain-text rendering (LibreOffice's txt export) holds the paragraphs
  pdf-text SAMPLE FILE the text of the PDF (pdftotext) holds the short lines in order
SAMPLE is the path of empty.docx or populated.docx. Exits 0 when the check passes; prints
what differed otherwise.
"""
import os
import re
import sys
import xml.etree.ElementTree as ElementTree
import zipfile
import zlib

ENTRIES = [
    "[Content_Types].xml",
    "_rels/.rels",
    "word/_rels/document.xml.rels",
    "word/document.xml",
    "word/styles.xml",
    "docProps/core.xml",
    "docProps/app.xml",
]
DECLARATION = b'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
CONTENT_TYPES = "{http://schemas.openxmlformats.org/package/2006/content-types}"
RELATIONSHIPS = "{http://schemas.openxmlformats.org/package/2006/relationships}"

HEADINGS = ["一、重点跟踪事项情况", "二、上双周（月）工作完成情况", "三、下双周（月）工作计划", "四、其他事项"]
SECTION_FOUR = ["1.绩效指标情况（备注：分析原因、提出举措。）", "2.政策解读（备注：本专业最新发布的重要文件或要求。）"]
EMPTY_LINE = "（本周期无相关事项）"
LONG_TITLE = "".join("<" if index % 100 == 99 else "长" for index in range(10000))

EXPECTED = {
    "empty.docx": ["双周例会汇报材料", HEADINGS[0], EMPTY_LINE, HEADINGS[1], EMPTY_LINE, HEADINGS[2], EMPTY_LINE,
                   HEADINGS[3]] + SECTION_FOUR,
    "populated.docx": [
        "双周例会汇报材料",
        HEADINGS[0],
        "1.年度目标分解（完成时间：2025-02-25，已完成）",
        "2.验收方案评审。确认 A&B 两期 <范围>（计划时间：2025-03-06，进行中）",
        HEADINGS[1],
        "1.周报提交（完成时间：2025-02-20，已完成）",
        "2.<w:p>伪造段落</w:p>。响铃之后\"引号\"与'撇号'（计划时间：2025-02-21，未完成）",
        "综上，上双周共列入非重点工作计划 2 项，已完成 1 项、未完成 1 项，完成率 50.0%；"
        "未完成事项：<w:p>伪造段落</w:p>，需持续跟踪。",
        HEADINGS[2],
        "1.例会准备（计划时间：2025-03-06，进行中）",
        "2.培训报名（计划时间：2025-03-12）",
        "3." + LONG_TITLE + "（计划时间：2025-03-14）",
        HEADINGS[3],
    ] + SECTION_FOUR,
}


def expected_for(sample):
    return EXPECTED[os.path.basename(sample)]


def fail(message):
    print(message)
    sys.exit(1)


def same_lines(what, actual, expected):
    if actual == expected:
        return
    for index, (got, want) in enumerate(zip(actual, expected)):
        if got != want:
            fail(f"{what}: line {index + 1} differs:\n  got  {got[:200]!r}\n  want {want[:200]!r}")
    fail(f"{what}: {len(actual)} lines, expected {len(expected)}: {[line[:40] for line in actual]}")


def check_zip(sample):
    with zipfile.ZipFile(sample) as archive:
        if archive.testzip() is not None:
            fail("testzip found a bad entry")
        infos = archive.infolist()
        if [info.filename for info in infos] != ENTRIES:
            fail(f"entries {[info.filename for info in infos]}")
        parts = {}
        for info in infos:
            data = archive.read(info)
            problems = []
            if info.compress_type != zipfile.ZIP_STORED:
                problems.append(f"method {info.compress_type}")
            if info.compress_size != info.file_size or info.file_size != len(data):
                problems.append("sizes")
            if info.CRC != zlib.crc32(data):
                problems.append(f"crc {info.CRC:08x} != {zlib.crc32(data):08x}")
            if not info.flag_bits & 0x0800:
                problems.append("names not flagged UTF-8")
            if info.date_time != (1980, 1, 1, 0, 0, 0):
                problems.append(f"date {info.date_time}")
            if not data.startswith(DECLARATION) or b"\n" in data:
                problems.append("not one line after the XML declaration")
            try:
                ElementTree.fromstring(data)
            except ElementTree.ParseError as error:
                problems.append(f"not well-formed: {error}")
            if problems:
                fail(f"{info.filename}: {', '.join(problems)}")
            parts[info.filename] = data
    types = ElementTree.fromstring(parts["[Content_Types].xml"])
    defaults = {node.get("Extension"): node.get("ContentType") for node in types.iter(CONTENT_TYPES + "Default")}
    overrides = {node.get("PartName"): node.get("ContentType") for node in types.iter(CONTENT_TYPES + "Override")}
    if defaults != {"rels": "application/vnd.openxmlformats-package.relationships+xml", "xml": "application/xml"}:
        fail(f"content type defaults {defaults}")
    wanted = {
        "/word/document.xml": "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml",
        "/word/styles.xml": "application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml",
        "/docProps/core.xml": "application/vnd.openxmlformats-package.core-properties+xml",
        "/docProps/app.xml": "application/vnd.openxmlformats-officedocument.extended-properties+xml",
    }
    if overrides != wanted:
        fail(f"content type overrides {overrides}")
    # Every relationship points at a part of the package.
    for rels, base in (("_rels/.rels", ""), ("word/_rels/document.xml.rels", "word/")):
        for node in ElementTree.fromstring(parts[rels]).iter(RELATIONSHIPS + "Relationship"):
            if base + node.get("Target") not in parts:
                fail(f"{rels}: {node.get('Id')} points at missing {node.get('Target')}")
    core = parts["docProps/core.xml"].decode()
    stamps = re.findall(r'<dcterms:(?:created|modified) xsi:type="dcterms:W3CDTF">([^<]*)<', core)
    if stamps != ["2025-03-05T09:30:00.250+08:00"] * 2:
        fail(f"core times {stamps}")


def check_docx(sample):
    import docx  # python3-docx

    document = docx.Document(sample)
    same_lines("python-docx paragraphs", [paragraph.text for paragraph in document.paragraphs], expected_for(sample))
    if document.tables:
        fail(f"{len(document.tables)} tables")
    first = document.paragraphs[0]
    if first.style.name != "Heading 1":
        fail(f"title style {first.style.name}")
    lead, remark = document.paragraphs[-2].runs
    if lead.bold is not True or remark.bold:
        fail("section 4 lead runs are not bold with a plain remark")
    if lead.font.name != "仿宋_GB2312" or lead.font.size.pt != 16:
        fail(f"section 4 font {lead.font.name} {lead.font.size}")
    if document.sections[0].page_width != 11906 * 635 or document.sections[0].page_height != 16838 * 635:
        fail("page is not A4 portrait")
    properties = document.core_properties
    if properties.title != "双周例会汇报材料" or properties.author != "Vaskel" or properties.last_modified_by != "Vaskel":
        fail(f"core properties {properties.title} {properties.author} {properties.last_modified_by}")


def read_text(path):
    with open(path, encoding="utf-8-sig") as file:
        return file.read()


def check_text(sample, path):
    lines = read_text(path).splitlines()
    while lines and not lines[-1]:
        lines.pop()
    same_lines("LibreOffice text", lines, expected_for(sample))


def check_pdf_text(sample, path):
    # The PDF wraps long lines: look for the short ones in order.
    text = read_text(path)
    position = 0
    for line in expected_for(sample):
        if len(line) > 24:
            continue
        found = text.find(line, position)
        if found < 0:
            fail(f"PDF text lacks {line!r} after position {position}")
        position = found + len(line)
    if os.path.basename(sample) == "empty.docx" and text.count(EMPTY_LINE) != 3:
        fail(f"{text.count(EMPTY_LINE)} empty lines in the PDF")


def main():
    if len(sys.argv) < 3:
        fail(__doc__)
    check, sample = sys.argv[1], sys.argv[2]
    if check == "zip":
        check_zip(sample)
    elif check == "docx":
        check_docx(sample)
    elif check == "text":
        check_text(sample, sys.argv[3])
    elif check == "pdf-text":
        check_pdf_text(sample, sys.argv[3])
    else:
        fail(__doc__)


if __name__ == "__main__":
    main()
