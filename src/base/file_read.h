// The one reader of whole regular files. It opens without blocking and refuses anything that
// is not a regular file, so a named pipe or a device put in a file's place cannot freeze the
// caller; an optional limit keeps an oversized file out of memory. Any thread; no state.
#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>

namespace vaskel {

inline constexpr std::uintmax_t kNoByteLimit = std::numeric_limits<std::uintmax_t>::max();

// The whole content of the regular file at `path` (a link is followed); none when it cannot
// be opened or read, is not a regular file, or is longer than `max_bytes`. `error` then
// receives the errno: EISDIR for a folder, EINVAL for another kind of file, EFBIG past the
// limit (also for a file that grows past it while it is read).
std::optional<std::string> read_regular_file(const std::filesystem::path& path, int& error,
                                             std::uintmax_t max_bytes = kNoByteLimit);

}  // namespace vaskel
