// The shared state of the Drive side. Filled in by the Drive integration.
#pragma once

#include <memory>

#include "core/result.h"

namespace quillmere::drive {

struct GoogleDriveState {};

// Builds the Drive state; fails with the HTTPS client's error when the client cannot be built.
core::Result<std::unique_ptr<GoogleDriveState>> create_google_drive_state();

}  // namespace quillmere::drive
