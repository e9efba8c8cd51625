// The file name of a tab's feed archive: the tab title with every blank as "_" ("World
// News" is kept in "World_News").
//
// Titles can come from downloaded entries (a sub-feed opened from an entry is archived
// under the entry's title), so a title must not choose the folder its archive lands in:
// "/" becomes "%2F", a NUL "%00" and a leading "." "%2E" ("." and ".." would name the
// archive folder itself or its parent). "%" itself becomes "%25", so no two titles share
// a file ("a/b" and "a%2Fb" once did). A title that is empty (a module with no name) is
// kept in "%untitled", which no escaped title can be. Every title without these
// characters keeps exactly its old name, so archives written before still load.
//
// Any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

std::string archiveFileNameForTitle(std::string_view title);

// The name a title holding "%" had before "%" was escaped, when reading that file cannot
// give another title's archive: its old name must hold a "%" that today's escaping never
// writes ("50% off" was "50%_off"; "a%2Fb" is also today's name of "a/b", so it has
// none). Nothing for every other title.
std::optional<std::string> legacyArchiveFileNameForTitle(std::string_view title);
