// The text of an operating-system error as messages carry it: "{system message} (os error {code})".
#pragma once

#include <string>

namespace quillmere::core {

std::string os_error_text(int code);

}  // namespace quillmere::core
