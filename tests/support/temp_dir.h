// Test helpers: a fresh temporary folder removed at the end of its scope, and an override of
// XDG_DATA_HOME that points the data folder (XDG_DATA_HOME/Vaskel/data) at one. Header only,
// since each test file is its own executable.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace vaskel::testing {

// A new folder under the system temporary folder; removed with everything in it.
class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "vaskel-test") {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Sets an environment variable (or unsets it, for nullopt) and restores it afterwards.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    if (const char* previous = std::getenv(name_.c_str())) previous_ = previous;
    if (value) setenv(name_.c_str(), value->c_str(), 1);
    else unsetenv(name_.c_str());
  }
  ~ScopedEnv() {
    if (previous_) setenv(name_.c_str(), previous_->c_str(), 1);
    else unsetenv(name_.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

// XDG_DATA_HOME pointed at a fresh temporary folder for the length of a test. The data
// folder itself is created unless `create` says otherwise.
class TempDataHome {
 public:
  enum class Create { kNothing, kDataFolder };
  explicit TempDataHome(Create create = Create::kDataFolder)
      : root_("vaskel-data"), env_("XDG_DATA_HOME", root_.path().string()) {
    if (create == Create::kDataFolder) std::filesystem::create_directories(data());
  }

  const std::filesystem::path& root() const { return root_.path(); }
  std::filesystem::path data() const { return root_.path() / "Vaskel" / "data"; }
  std::filesystem::path operator/(std::string_view name) const { return data() / name; }

 private:
  TempDir root_;
  ScopedEnv env_;
};

// Whole-file helpers; read_file gives nullopt when the file cannot be opened.
inline std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace vaskel::testing
