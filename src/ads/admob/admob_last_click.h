// The record of the last ad click, "admob_sc" in the Caches folder: a property list with "t"
// (the last path component of the clicked ad's click URL), "c" (when, in seconds since
// 2001) and, once its landing page closed, "e" (how long the user stayed, seconds). The
// next ad request reports it once and removes it.
//
// Thread-safe (each operation is one whole-file read or atomic write).
#pragma once

#include <optional>
#include <string>

namespace AdMobLastClick {

std::string path();
// Replaces any record with {"t": component, "c": now}.
void save(const std::string& clickPathComponent);
// Adds "e" to the record when there is one.
void setEngagementInterval(double seconds);
// The "pub_data[sc]" text of the record ("t,seconds since[,e]") when its time lies in the
// past; the record is removed either way.
std::optional<std::string> takeRequestParameter();

}  // namespace AdMobLastClick
