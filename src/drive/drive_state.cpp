/*
 * Builds the Drive state around a newly created HTTPS client and retry pause, and empties the scan
 * index when asked.
 */
#include "drive/drive_state.h"

#include <thread>

namespace quillmere::drive {

// The real pause blocks the calling thread for the whole wait.
RetryPause real_retry_pause() {
  return [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); };
}

core::Result<std::unique_ptr<GoogleDriveState>> create_google_drive_state() {
  return create_google_drive_state(DriveStateOptions{});
}

core::Result<std::unique_ptr<GoogleDriveState>> create_google_drive_state(DriveStateOptions options) {
  auto client = HttpsClient::create(std::move(options.client));
  // A client creation failure is returned unchanged and no state is built.
  if (!client) return std::move(client).take_error();
  return std::make_unique<GoogleDriveState>(std::move(client).value(), std::move(options.pause));
}

core::Result<core::Unit> invalidate_drive_scan_index(GoogleDriveState& state) {
  return state.scan_index.with([](DriveScanIndex& index) { index.entries.clear(); });
}

}  // namespace quillmere::drive
