// The fake of Google's sign-in and Drive endpoints as a process of its own, for the window tests:
// the test host reaches it over HTTPS while the test script asks it what happened.
//
//   quillmere_fake_google_server --client-id ID --ca-out FILE --drive FILE.json
//
// FILE.json holds {"files":[...]}: Drive file records as files.list returns them (one page). Each
// also becomes a stateful file (its id, version and capabilities.canTrash). At start the CA is
// written to the --ca-out file and one line {"base":"https://127.0.0.1:PORT"} goes to standard
// output. Then each line on standard input is a question, answered by one line:
//
//   files     {"FILE ID":{"trashed":BOOL,"version":TEXT},...}
//   patched   ["FILE ID",...]  the files that received a PATCH, in arrival order
//   revoked   ["TOKEN",...]    the tokens revoked so far
//
// The process ends at the end of its standard input.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "core/json_reader.h"
#include "core/json_writer.h"
#include "fake_drive.h"

namespace {

using quillmere::core::Json;
using quillmere::testing::FakeDrive;
using quillmere::testing::FakeDriveFile;
using quillmere::testing::FakeGoogleServer;

struct Options {
  std::string client_id;
  std::string ca_out;
  std::string drive_file;
};

bool read_options(int argc, char** argv, Options& options) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const std::string value = argv[i + 1];
    if (name == "--client-id") {
      options.client_id = value;
    } else if (name == "--ca-out") {
      options.ca_out = value;
    } else if (name == "--drive") {
      options.drive_file = value;
    } else {
      return false;
    }
  }
  return argc % 2 == 1 && !options.client_id.empty() && !options.ca_out.empty() && !options.drive_file.empty();
}

std::string text_array(const std::vector<std::string>& values) {
  quillmere::core::JsonWriter out;
  out.begin_array();
  for (const auto& value : values) out.value(value);
  out.end_array();
  return std::move(out).str();
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!read_options(argc, argv, options)) {
    std::cerr << "usage: quillmere_fake_google_server --client-id ID --ca-out FILE --drive FILE.json\n";
    return 2;
  }
  std::ifstream drive_in(options.drive_file);
  std::stringstream drive_text;
  drive_text << drive_in.rdbuf();
  auto listing = quillmere::core::parse_json_strict(drive_text.str());
  if (!listing || !listing->is_object() || !listing->contains("files") || !(*listing)["files"].is_array()) {
    std::cerr << "cannot read the Drive listing " << options.drive_file << '\n';
    return 2;
  }

  FakeGoogleServer server;
  FakeDrive drive(server, options.client_id);
  std::vector<std::string> ids;
  for (const Json& record : (*listing)["files"]) {
    FakeDriveFile file;
    file.id = record.at("id").get<std::string>();
    file.version = record.at("version").get<std::string>();
    file.can_trash = record.at("capabilities").at("canTrash").get<bool>();
    ids.push_back(file.id);
    drive.put_file(std::move(file));
  }
  Json page = *listing;
  page["nextPageToken"] = nullptr;
  drive.set_page("", page.dump());

  std::ofstream(options.ca_out) << server.ca_pem();
  std::cout << R"({"base":")" << server.base_url() << "\"}" << std::endl;

  std::string line;
  while (std::getline(std::cin, line)) {
    if (line == "files") {
      quillmere::core::JsonWriter out;
      out.begin_object();
      for (const auto& id : ids) {
        const auto file = drive.file(id);
        out.key(id).begin_object().member("trashed", file->trashed).member("version", file->version).end_object();
      }
      out.end_object();
      std::cout << std::move(out).str() << std::endl;
    } else if (line == "patched") {
      std::vector<std::string> patched;
      const std::string prefix = std::string(FakeGoogleServer::kDrivePath) + "/files/";
      for (const auto& request : server.requests()) {
        if (request.method == "PATCH" && request.path.starts_with(prefix)) {
          patched.push_back(quillmere::testing::percent_decode(request.path.substr(prefix.size()), false));
        }
      }
      std::cout << text_array(patched) << std::endl;
    } else if (line == "revoked") {
      std::cout << text_array(drive.revoked_tokens()) << std::endl;
    } else {
      std::cout << R"({"error":"unknown question"})" << std::endl;
    }
  }
  return 0;
}
