// The Drive status record that google_drive_status, connect_google_drive and disconnect_google_drive
// answer with, and the JSON form of the account inside it (also used by the stored credential).
#pragma once

#include <optional>
#include <string>

#include "core/json_writer.h"
#include "drive/drive_state.h"

namespace quillmere::drive {

struct GoogleDriveStatus {
  bool configured = false;
  bool connected = false;
  std::optional<GoogleDriveAccount> account;
  std::optional<std::string> message;
};

// Writes the account object: displayName, emailAddress, photoLink in that order, each only when
// present (never null); {} when none is.
void serialize_google_drive_account(core::JsonWriter& out, const GoogleDriveAccount& account);

// {"configured":..,"connected":..,"account":{..},"message":".."}; `account` and `message` are left
// out when absent, never written as null.
std::string serialize_google_drive_status(const GoogleDriveStatus& status);

}  // namespace quillmere::drive
