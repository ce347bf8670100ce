#include "drive/drive_state.h"

namespace quillmere::drive {

core::Result<std::unique_ptr<GoogleDriveState>> create_google_drive_state() {
  return std::make_unique<GoogleDriveState>();
}

}  // namespace quillmere::drive
