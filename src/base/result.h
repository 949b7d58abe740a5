// Result<T>: a value or an error, for every fallible operation of the back end.
// g++ 12 has no std::expected; this is the small subset we need.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace vaskel {

// What kind of failure an error is, for callers that act on the kind: a missing file is no
// damage, an oversized one is refused unread. The text says what happened.
enum class ErrorCode {
  kFailed,    // any other failure
  kNotFound,  // nothing of that name exists
  kCorrupt,   // the data is damaged: not UTF-8, not JSON, or of the wrong shape
  kTooLarge,  // past a size limit
  kIo,        // the system refused to read or write, or the file is no regular file
};

struct Error {
  ErrorCode code = ErrorCode::kFailed;
  std::string text;
};

inline Error make_error(std::string text) { return Error{ErrorCode::kFailed, std::move(text)}; }
inline Error make_error(ErrorCode code, std::string text) { return Error{code, std::move(text)}; }

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const std::string& error() const { return std::get<1>(state_).text; }
  ErrorCode error_code() const { return std::get<1>(state_).code; }
  Error take_error() && { return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return error_.text; }
  ErrorCode error_code() const { return error_.code; }
  Error take_error() && { return std::move(error_); }

 private:
  Error error_;
  bool failed_ = false;
};

using Status = Result<void>;

}  // namespace vaskel

// Propagates the error of a Result early: `VASKEL_TRY(write_file(...));`
#define VASKEL_TRY(expression)                                                       \
  do {                                                                               \
    auto vaskel_try_result_ = (expression);                                          \
    if (!vaskel_try_result_.ok()) return std::move(vaskel_try_result_).take_error(); \
  } while (0)

// Declares a variable with the value of a Result, or propagates its error early:
//   VASKEL_ASSIGN_OR_RETURN(std::string bytes, read_regular_file(path));
#define VASKEL_ASSIGN_OR_RETURN(declaration, expression) \
  VASKEL_ASSIGN_OR_RETURN_IMPL_(VASKEL_CONCAT_(vaskel_result_, __LINE__), declaration, expression)
#define VASKEL_ASSIGN_OR_RETURN_IMPL_(result, declaration, expression) \
  auto result = (expression);                                          \
  if (!result.ok()) return std::move(result).take_error();             \
  declaration = std::move(result).value()
#define VASKEL_CONCAT_(a, b) VASKEL_CONCAT_INNER_(a, b)
#define VASKEL_CONCAT_INNER_(a, b) a##b
