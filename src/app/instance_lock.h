// The data folder's lock: one process at a time works on a data folder. The single-instance
// port alone cannot promise that (another port, a listener that could not answer in time), and
// two savers would overwrite each other's files. The lock is an exclusive flock on
// "vaskel.lock" in the data folder, taken before anything reads or writes the data and held
// for the life of the process (the system drops it when the process ends, however it ends).
// Thread: the main thread at start.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace vaskel {

inline constexpr std::string_view kInstanceLockName = "vaskel.lock";

// Takes the lock on `data_folder` (made private first when missing) and keeps it for the
// life of the process; taking it again for the same folder in this process succeeds.
// Errors: "另一个 Vaskel 正在使用数据目录 {folder}" when another process holds it, else
// "无法锁定数据目录 {folder}：{system text}".
Status take_instance_lock(const std::filesystem::path& data_folder);

// The start-up line for a lock that could not be taken: "[Vaskel] 启动失败：{error}" and a
// line break.
std::string instance_lock_failure_message(std::string_view error);

}  // namespace vaskel
