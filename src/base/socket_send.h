// Sending on a connected socket: every byte, without ever raising SIGPIPE. Any thread.
#pragma once

#include <string_view>

namespace vaskel {

// Sends all of `bytes` on `descriptor`, retrying interrupted and partial sends, with
// MSG_NOSIGNAL so that a peer that hung up gives an error instead of killing the process.
// False when the connection failed before every byte went out.
bool send_all(int descriptor, std::string_view bytes);

}  // namespace vaskel
