// The start-up failure message and its log: when the window shell cannot be built, one line
// goes to standard error and, byte for byte, into kesto-startup-error.log in the data folder
// (or, when that folder cannot be created, in this user's private temporary folder).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vaskel {

inline constexpr std::string_view kStartupErrorLogName = "kesto-startup-error.log";

// "[Vaskel] 启动失败：无法构建{shell} 应用：{error}" and a line break.
std::string startup_failure_message(std::string_view shell_name, std::string_view build_error);

// Replaces the log with `message`. The file is opened without following a link at its name,
// mode 0600. Returns the path written; none when nothing could be written (ignored by the
// caller: the message is on standard error already).
std::optional<std::filesystem::path> write_startup_error_log(std::string_view message);

}  // namespace vaskel
