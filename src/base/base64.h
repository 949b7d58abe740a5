// Base64 decoding of RFC 4648 with the standard alphabet ("+" and "/"), "=" as the fill character at
// the end. Decoding is strict: no white space, no missing or misplaced fill, no set bits in
// the fill, so one text has one meaning. Any thread; no state.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace vaskel {

// Errors (ErrorCode::kCorrupt) in Chinese, naming the first fault and its position.
Result<std::string> decode_base64(std::string_view text);

}  // namespace vaskel
