// The harness's Drive settings from its command line: with --google-base URL, --google-ca FILE and
// --google-client-id ID the Drive commands talk to a fake of Google at URL (trusting the CA in
// FILE, with ID as QUILLMERE_GOOGLE_CLIENT_ID), and the URL opener follows each URL as a browser.
#pragma once

#include <memory>
#include <optional>

#include "core/result.h"
#include "drive/drive_state.h"
#include "scripted_services.h"

namespace quillmere::testing {

class FakeBrowser;

struct HarnessDriveSetup {
  std::optional<drive::DriveStateOptions> options;  // none: Google's own endpoints
  ScriptedUrlOpener::Follow follow;                 // empty: URLs are only recorded
  std::shared_ptr<FakeBrowser> browser;
};

// Reads the options above; an unknown option or a missing value is an error.
core::Result<HarnessDriveSetup> harness_drive_setup(int argc, char** argv);

}  // namespace quillmere::testing
