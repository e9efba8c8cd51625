/*
 * Works on platform::Scanner by reading and setting its scan location directly. The single-unit
 * reads compare or return the unit at the location and advance by one, and backtrack subtracts
 * from it. The comment scanners open with the scanner's own scanString, then find the end
 * themselves and set the location past it.
 */
#include "src/formats/scanner_extensions.h"

#include "platform/foundation/exception.h"
#include "src/formats/linebreaks_character_set.h"

bool scanCharacter(platform::Scanner& scanner, char16_t character) {
    std::size_t at = scanner.scanLocation();
    // Checking the length first keeps characterAtIndex from being asked for the unit just past the
    // end.
    if (at >= scanner.length() || scanner.characterAtIndex(at) != character) return false;
    scanner.setScanLocation(at + 1);
    return true;
}

char16_t scanCharacter(platform::Scanner& scanner) {
    std::size_t at = scanner.scanLocation();
    if (at >= scanner.length()) return 0;
    scanner.setScanLocation(at + 1);
    // The location has already moved, so this reads the unit at the old location `at`.
    return scanner.characterAtIndex(at);
}

char16_t currentCharacter(const platform::Scanner& scanner) { return scanner.characterAtIndex(scanner.scanLocation()); }

std::string remainingString(const platform::Scanner& scanner) {
    return scanner.substring(scanner.scanLocation(), scanner.length());
}

void backtrack(platform::Scanner& scanner, std::size_t count) {
    // Comparing before subtracting keeps the unsigned subtraction below from wrapping to a huge
    // location.
    if (count > scanner.scanLocation()) throw platform::Exception(platform::kGenericException, "Backtracked too far.");
    scanner.setScanLocation(scanner.scanLocation() - count);
}

bool scanCStyleComment(platform::Scanner& scanner, std::string* out) {
    if (!scanner.scanString("/*")) return false;
    std::size_t from = scanner.scanLocation();
    std::size_t close = scanner.find("*/", from);
    if (close == std::string::npos)
        throw platform::Exception(platform::kGenericException, "Started to scan a C style comment but it wasn't terminated.");
    std::string content = scanner.substring(from, close);
    if (content.find("/*") != std::string::npos)
        throw platform::Exception(platform::kGenericException, "C style comments should not be nested.");
    scanner.setScanLocation(close);
    if (!scanner.scanString("*/")) throw platform::Exception(platform::kGenericException, "C style comment did not end correctly.");
    // `out` is written only after every check has passed, so a throw leaves it unchanged.
    if (out) *out = std::move(content);
    return true;
}

bool scanCPlusPlusStyleComment(platform::Scanner& scanner, std::string* out) {
    if (!scanner.scanString("//")) return false;
    std::size_t from = scanner.scanLocation();
    std::size_t end = from;
    while (end < scanner.length() && !isLinebreak(scanner.characterAtIndex(end))) ++end;
    std::size_t after = end;
    while (after < scanner.length() && isLinebreak(scanner.characterAtIndex(after))) ++after;
    if (out) *out = scanner.substring(from, end);
    scanner.setScanLocation(after);
    return true;
}
