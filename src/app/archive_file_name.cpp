/*
 * Escapes a tab title into a file name one character at a time: blanks become underscores, and
 * slashes, NULs and a leading dot are percent-encoded.
 */
#include "src/app/archive_file_name.h"

std::string archiveFileNameForTitle(std::string_view title) {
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
        else
            name += c;
    }
    return name;
}
