// The one-line messages that the store prints ("[store] ...", "[settings] ...") to standard
// error or to a stream a test passes in. Any thread.
#pragma once

#include <iosfwd>
#include <string>

namespace vaskel {

// Writes `line` and a line break in one write and flushes, so that lines printed from
// different threads never interleave.
void print_diagnostic_line(std::ostream& diagnostics, const std::string& line);

// The system's text for an errno value ("No such file or directory").
std::string os_error_text(int error);

}  // namespace vaskel
