/*
 * Joins text and line break before the single insertion into the stream, and turns errno values
 * into text.
 */
#include "base/diagnostics.h"

#include <ostream>
#include <system_error>

namespace vaskel {

void print_diagnostic_line(std::ostream& diagnostics, const std::string& line) {
  diagnostics << (line + "\n");
  diagnostics.flush();
}

std::string os_error_text(int error) { return std::system_category().message(error); }

}  // namespace vaskel
