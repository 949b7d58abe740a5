#!/usr/bin/env bash
# The biweekly Word document read from outside our code: reports_docx_samples writes an empty
# and a populated report; Python's zipfile reads every entry back (CRCs, sizes, content types,
# well-formed XML), python-docx reads the paragraphs, runs, styles and properties, and
# LibreOffice converts both to text (compared line by line) and to PDF, whose text is checked
# and whose first page is rendered to PNG. Missing tools fail the suite; nothing is skipped.
# Usage: tests/reports/run.sh [BUILD_DIR]   (default: $VASKEL_BUILD, else build/release)
# Prints one line "reports: N passed, M failed" last; exits non-zero when anything failed.
# VASKEL_REPORTS_KEEP=1 keeps the work folder of a failed run, =all of any run (the page
# images are in its pages/ folder).
set -u

repo=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-${VASKEL_BUILD:-build/release}}
case "$build" in /*) ;; *) build="$repo/$build" ;; esac
samples=$build/tests/reports/reports_docx_samples
check_docx="$repo/tests/reports/check_docx.py"

SUITE=reports
source "$repo/tests/support/x_session.sh"

# Debian's python3, which python3-docx belongs to, whatever else is first on PATH.
python=/usr/bin/python3
require_tools soffice pdftotext pdftoppm pdfinfo "$python"
[ -x "$samples" ] || fail "samples built" "$samples not found"
"$python" -c 'import docx' 2>/dev/null || fail "python-docx present" "package python3-docx"
[ "$failed" -eq 0 ] || finish

x_session_workdir
check "samples written" "reports_docx_samples failed" "$samples" "$work"

for sample in empty populated; do
  check "$sample: zipfile reads every entry" "" "$python" "$check_docx" zip "$work/$sample.docx"
  check "$sample: python-docx reads paragraphs and runs" "" "$python" "$check_docx" docx "$work/$sample.docx"
done

# One LibreOffice run per format, both documents at once, with a profile of its own.
soffice_convert() {
  local format=$1 out=$2
  timeout 120 soffice --headless --norestore --nologo "-env:UserInstallation=file://$work/profile" \
    --convert-to "$format" --outdir "$out" "$work/empty.docx" "$work/populated.docx" >"$out.log" 2>&1
}
check "LibreOffice converts to text" "see $work/txt.log" soffice_convert "txt:Text (encoded):UTF8" "$work/txt"
check "LibreOffice converts to PDF" "see $work/pdf.log" soffice_convert pdf "$work/pdf"

mkdir -p "$work/pages"
for sample in empty populated; do
  check "$sample: LibreOffice text equals the paragraphs" "" \
    "$python" "$check_docx" text "$work/$sample.docx" "$work/txt/$sample.txt"
  check "$sample: PDF text holds the lines in order" "" \
    sh -c "pdftotext -enc UTF-8 '$work/pdf/$sample.pdf' '$work/pdf/$sample.txt' &&
           '$python' '$check_docx' pdf-text '$work/$sample.docx' '$work/pdf/$sample.txt'"
  check "$sample: first page renders" "" \
    sh -c "pdftoppm -png -r 60 -f 1 -l 1 -singlefile '$work/pdf/$sample.pdf' '$work/pages/$sample' &&
           [ \$(stat -c %s '$work/pages/$sample.png') -gt 2000 ]"
done
pages() { pdfinfo "$work/pdf/$1.pdf" | sed -n 's/^Pages: *//p'; }
check "empty report is one A4 page" "$(pages empty) pages" \
  sh -c "[ '$(pages empty)' = 1 ] && pdfinfo '$work/pdf/empty.pdf' | grep -q '^Page size:.*(A4)'"

finish
