// The temporary files that atomic writes (file_system.h) leave when their process is killed
// between creating and renaming them. Each write removes those of its own path; this removes
// them from a whole folder tree, for the application's own folders at launch, before
// anything writes there.
//
// Thread-safe, but a write under way in the folder may lose its temporary file: call it
// only while nothing writes.
#pragma once

#include <string>

namespace platform {

// Removes, in `folder` and every folder below it, the regular files named as the temporary
// files of atomic writes (".<name>.XXXXXX": six letters or digits). What merely resembles
// one (".<name>.abc", "<name>.XXXXXX", a folder) stays, and links are not followed.
void removeLeftoverTemporaryFilesUnder(const std::string& folder);

}  // namespace platform
