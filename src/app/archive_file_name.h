// The file name of a tab's feed archive: the tab title with every blank as "_" ("World
// News" is kept in "World_News").
//
// Titles can come from downloaded entries (a sub-feed opened from an entry is archived
// under the entry's title), so a title must not choose the folder its archive lands in:
// "/" becomes "%2F", a NUL "%00" and a leading "." "%2E" ("." and ".." would name the
// archive folder itself or its parent). Every title without these characters keeps
// exactly its old name, so archives written before still load.
//
// Any thread.
#pragma once

#include <string>
#include <string_view>

std::string archiveFileNameForTitle(std::string_view title);
