/*
 * Turns name/value argument pairs into a HarnessDriveSetup. Without --google-base the setup stays
 * empty, so the harness uses default Drive state. With it, all four endpoints are prefixed by the
 * base URL, and follow hands each URL to a FakeBrowser that trusts the optional CA file.
 */
#include "drive_options.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "fake_drive.h"

namespace quillmere::testing {

core::Result<HarnessDriveSetup> harness_drive_setup(int argc, char** argv) {
  std::optional<std::string> base, ca_file, client_id;
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    // Every option consumes the next argument as its value, so an option given last fails.
    if (i + 1 >= argc) return core::fail("missing value for " + name);
    const std::string value = argv[++i];
    if (name == "--google-base") {
      base = value;
    } else if (name == "--google-ca") {
      ca_file = value;
    } else if (name == "--google-client-id") {
      client_id = value;
    } else {
      return core::fail("unknown option " + name);
    }
  }
  HarnessDriveSetup setup;
  // The client id is exported even without a base URL, because this happens before the early
  // return.
  if (client_id) setenv("QUILLMERE_GOOGLE_CLIENT_ID", client_id->c_str(), 1);
  if (!base) return setup;

  drive::DriveStateOptions options;
  options.client.endpoints = {*base + FakeGoogleServer::kAuthorizationPath, *base + FakeGoogleServer::kTokenPath,
                              *base + FakeGoogleServer::kRevocationPath, *base + FakeGoogleServer::kDrivePath};
  std::string ca_pem;
  if (ca_file) {
    std::ifstream in(*ca_file);
    if (!in) return core::fail("cannot read " + *ca_file);
    std::ostringstream text;
    text << in.rdbuf();
    ca_pem = text.str();
    options.client.ca_bundle_pem = ca_pem;
  }
  setup.options = std::move(options);
  setup.browser = std::make_shared<FakeBrowser>(ca_pem);
  // follow shares ownership of the browser, keeping it alive for as long as the callback is held.
  setup.follow = [browser = setup.browser](const std::string& url) -> core::Result<core::Unit> {
    browser->visit(url);
    return core::Unit{};
  };
  return setup;
}

}  // namespace quillmere::testing
