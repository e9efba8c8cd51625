/*
 * Turns a tab title into an archive file name by escaping each character that could change the
 * folder or make two titles collide. It also works out the name a "%" title had under the older
 * escaping, which left "%" alone.
 */
#include "src/app/storage/archive_file_name.h"

namespace {

constexpr std::string_view kUntitledArchiveName = "%untitled";

std::string escapeTitle(std::string_view title, bool escapePercent) {
    std::string name;
    name.reserve(title.size());
    for (std::size_t i = 0; i < title.size(); ++i) {
        char c = title[i];
        if (c == ' ')
            name += '_';
        else if (c == '/')
            name += "%2F";
        else if (c == '\0')
            name += "%00";
        else if (c == '.' && i == 0)
            name += "%2E";
        else if (c == '%' && escapePercent)
            name += "%25";
        else
            name += c;
    }
    return name;
}

// Whether today's escaping could have written this "%" at `at` of a name.
bool isEscapeOfToday(std::string_view name, std::size_t at) {
    // substr stops at the end of the name, so a "%" among the last two characters gives a short
    // code that matches nothing.
    std::string_view code = name.substr(at + 1, 2);
    return code == "2F" || code == "00" || code == "25" || (code == "2E" && at == 0);
}

}  // namespace

std::string archiveFileNameForTitle(std::string_view title) {
    if (title.empty()) return std::string(kUntitledArchiveName);
    return escapeTitle(title, true);
}

std::optional<std::string> legacyArchiveFileNameForTitle(std::string_view title) {
    if (title.find('%') == std::string_view::npos) return std::nullopt;
    std::string legacy = escapeTitle(title, false);
    // Catches the title "%untitled" itself, whose old name would be the untitled archive.
    if (legacy == kUntitledArchiveName) return std::nullopt;
    for (std::size_t at = legacy.find('%'); at != std::string::npos; at = legacy.find('%', at + 1))
        if (!isEscapeOfToday(legacy, at)) return legacy;
    return std::nullopt;
}
