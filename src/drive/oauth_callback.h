// The loopback listener that receives Google's sign-in redirect, and the wait that serves it one
// connection at a time until the matching state arrives with a code or Google's error.
#pragma once

#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"

namespace quillmere::drive {

inline constexpr const char* kCallbackTimedOut = "Google Drive connection timed out. No access was granted.";
inline constexpr const char* kCallbackNotReceived = "The local Google sign-in callback could not be received.";
inline constexpr const char* kCallbackOpenFailed = "Quillmere could not open the local Google sign-in callback.";
inline constexpr const char* kCallbackPrepareFailed = "Quillmere could not prepare the local Google sign-in callback.";
inline constexpr const char* kCallbackPortFailed = "Quillmere could not determine the Google sign-in callback port.";

// A TCP listener on 127.0.0.1 with non-blocking accepts. Owns its socket.
class CallbackListener {
 public:
  // Binds 127.0.0.1 port 0, switches to non-blocking accepts and reads the port; each step's
  // failure is its own message.
  static core::Result<CallbackListener> open();

  CallbackListener(CallbackListener&& other) noexcept;
  CallbackListener& operator=(CallbackListener&& other) noexcept;
  CallbackListener(const CallbackListener&) = delete;
  CallbackListener& operator=(const CallbackListener&) = delete;
  ~CallbackListener();

  std::uint16_t port() const { return port_; }
  int fd() const { return fd_; }

 private:
  CallbackListener(int fd, std::uint16_t port) : fd_(fd), port_(port) {}
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// The limits of one wait. Production uses the defaults; tests shorten them.
struct CallbackLimits {
  std::chrono::milliseconds deadline{300'000};
  unsigned max_connections = 32;
  std::chrono::milliseconds idle_pause{25};
  std::chrono::milliseconds read_timeout{5'000};
};

// Serves connections on `listener` until one brings `expected_state` with a code (returned) or
// with Google's error (its message), or until the deadline or the connection limit
// (kCallbackTimedOut). Blocks; run it on a thread that may block. Closes the listener on return.
core::Result<std::string> receive_oauth_callback(CallbackListener listener, std::string expected_state,
                                                 CallbackLimits limits = {});

// Writes the complete reply page for status 200, 400, 403 or 404; returns false when the write
// failed (callers ignore it).
bool write_callback_response(int connection_fd, int status, std::string_view page_text);

// True for a text of 1 to 2,048 UTF-8 bytes without control characters (below U+0020, or U+007F
// to U+009F).
bool valid_callback_parameter(std::string_view text);

// True when `peer` is an IPv4 address whose first octet is 127.
bool callback_peer_allowed(const sockaddr_storage& peer);

// Google's error value as the user's message.
std::string callback_error_message(std::string_view error);

}  // namespace quillmere::drive
