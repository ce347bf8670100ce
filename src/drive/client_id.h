// Which Google OAuth client identifier is in force: QUILLMERE_GOOGLE_CLIENT_ID when set (even when
// empty), else the identifier built in with the QUILLMERE_BUILTIN_GOOGLE_CLIENT_ID cache variable.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace quillmere::drive {

inline constexpr const char* kClientIdVariable = "QUILLMERE_GOOGLE_CLIENT_ID";
// A full stop and the domain every Google OAuth client identifier ends with (27 bytes).
inline constexpr std::string_view kClientIdDomainSuffix = ".apps.googleusercontent.com";

// Resolves the identifier afresh from the environment on each call: the trimmed identifier, or
// "QUILLMERE_GOOGLE_CLIENT_ID is not valid text" / "... is not a valid Google Desktop OAuth client
// ID". Reads the environment only; any thread.
core::Result<std::string> resolve_google_client_id();

// The rule itself: `variable` is the environment value (nullopt when unset), `built_in` the
// compiled-in identifier.
core::Result<std::string> resolve_google_client_id_from(std::optional<std::string_view> variable,
                                                        std::string_view built_in);

// The identifier compiled into this build (empty unless one was configured).
std::string_view built_in_google_client_id();

}  // namespace quillmere::drive
