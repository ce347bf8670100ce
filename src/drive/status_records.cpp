/*
 * Turns a GoogleDriveStatus into compact JSON through one JsonWriter; the account object comes
 * from a helper that the stored credential's serializer also calls, so both records share one
 * account shape.
 */
#include "drive/status_records.h"

namespace quillmere::drive {
namespace {

// Absent members are skipped instead of written as null, so a reader sees the key missing rather
// than null.
void member_if_present(core::JsonWriter& out, std::string_view name, const std::optional<std::string>& text) {
  if (text) out.member(name, *text);
}

}  // namespace

void serialize_google_drive_account(core::JsonWriter& out, const GoogleDriveAccount& account) {
  out.begin_object();
  member_if_present(out, "displayName", account.display_name);
  member_if_present(out, "emailAddress", account.email_address);
  member_if_present(out, "photoLink", account.photo_link);
  out.end_object();
}

std::string serialize_google_drive_status(const GoogleDriveStatus& status) {
  core::JsonWriter out;
  out.reserve(128);
  // configured and connected are always written first; account and message follow only when set.
  out.begin_object().member("configured", status.configured).member("connected", status.connected);
  if (status.account) {
    out.key("account");
    serialize_google_drive_account(out, *status.account);
  }
  member_if_present(out, "message", status.message);
  out.end_object();
  return std::move(out).str();
}

}  // namespace quillmere::drive
