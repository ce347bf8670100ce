// Opens a URL in the user's default browser through GIO.
#pragma once

#include "platform/host_services.h"

namespace quillmere::platform {

class GioUrlOpener final : public UrlOpener {
 public:
  // Hands `url` to the default handler of its scheme; the error is GIO's text. Any thread.
  core::Result<core::Unit> open_url(const std::string& url) override;
};

}  // namespace quillmere::platform
