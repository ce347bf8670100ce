#include "local/app_state.h"

namespace quillmere::local {

SharedManifest new_scan_manifest() { return std::make_shared<GuardedManifest>(kManifestUnavailable); }

}  // namespace quillmere::local
