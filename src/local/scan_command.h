// The `scan_folder` command: checks the folder again, runs the bounded scan and records its
// manifest unless a newer folder choice or scan began meanwhile.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/result.h"
#include "local/app_state.h"
#include "local/records.h"

namespace quillmere::local {

// The scan body; scan_folder_blocking in the application, a controllable stand-in in tests.
using FolderScanner = std::function<ScanResult(std::filesystem::path root)>;

// Adds one manifest entry per file, keyed by its scan identifier, in list order: copies of the
// records' values, or (from an rvalue list) the values themselves, leaving the records empty.
void build_manifest_entries(const std::vector<ScanFile>& files, ManifestEntries& entries);
void build_manifest_entries(std::vector<ScanFile>&& files, ManifestEntries& entries);

// Scans `root` (normally the text choose_folder answered) on the calling thread and answers the
// result, or the user's message. Worker threads only.
core::Result<ScanResult> scan_folder(AppState& state, const std::string& root, const FolderScanner& scanner);
core::Result<ScanResult> scan_folder(AppState& state, const std::string& root);

// The same command answering with the result written as JSON: the reply is written before the
// manifest is recorded, so the records move into the manifest instead of being copied. The
// answer and every message are the same as scan_folder's. Worker threads only.
core::Result<std::string> scan_folder_reply(AppState& state, const std::string& root, const FolderScanner& scanner);
core::Result<std::string> scan_folder_reply(AppState& state, const std::string& root);

}  // namespace quillmere::local
