/*
 * Parses script lines into ScriptCommands and reads the seconds taken by `wait`, --run-for and the
 * environment. Each line is trimmed and split at its first blank into a verb and the rest, and the
 * rest is checked by rules for that verb. Arguments stay as text: numbers are checked here but
 * converted by whatever performs the command. A comment or blank line is told apart from a bad
 * line only by whether the error is left empty.
 */
#include "host/host_script.h"

#include <algorithm>
#include <cstdlib>

#include "platform/foundation/ascii.h"
#include "platform/foundation/format.h"

namespace {

// Carriage returns are trimmed too, so scripts with CRLF line endings parse. An all-blank line
// gives "".
std::string trim(const std::string& s) {
    auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// A count as a reader writes it: decimal digits only (no sign, exponent or "0x"), small
// enough for any row or position.
bool isCount(const std::string& s) {
    // Nine digits at most keeps the value under 10^9, inside a 32-bit int.
    return !s.empty() && s.size() <= 9 && std::all_of(s.begin(), s.end(), [](char c) { return platform::isASCIIDigit(c); });
}

}  // namespace

std::string secondsWanted(const std::string& given) {
    return platform::format("needs a number of seconds from 0 to %g, not \"", kLongestWaitSeconds) + given + "\"";
}

std::optional<double> readSeconds(const std::string& s) {
    // Splits at the first dot: "2.5" gives "2" and "5", ".5" gives "" and "5", and "2." gives "2"
    // and "". A second dot lands in the fraction and fails the digit test, and "" or "." (both
    // parts empty) is refused.
    auto dot = s.find('.');
    std::string whole = s.substr(0, dot), fraction = dot == std::string::npos ? "" : s.substr(dot + 1);
    auto digits = [](const std::string& part) {
        return std::all_of(part.begin(), part.end(), [](char c) { return platform::isASCIIDigit(c); });
    };
    if ((whole.empty() && fraction.empty()) || !digits(whole) || !digits(fraction) || whole.size() > 9) return std::nullopt;
    // strtod runs only on text already known to be digits with at most one dot, so it reads all of
    // it. The upper limit is checked afterwards: "86400.5" is refused.
    double seconds = std::strtod(s.c_str(), nullptr);
    if (seconds > kLongestWaitSeconds) return std::nullopt;
    return seconds;
}

std::optional<ScriptCommand> parseScriptLine(const std::string& raw, std::string* error) {
    std::string line = trim(raw);
    if (error) error->clear();
    // Returns with `error` cleared, which tells the caller this is not a failure.
    if (line.empty() || line[0] == '#') return std::nullopt;
    ScriptCommand command;
    command.text = line;
    // Without a blank, the verb is the whole line and `rest` is empty.
    auto space = line.find_first_of(" \t");
    command.verb = line.substr(0, space);
    std::string rest = space == std::string::npos ? std::string() : trim(line.substr(space));

    auto fail = [&](std::string message) -> std::optional<ScriptCommand> {
        if (error) *error = std::move(message);
        return std::nullopt;
    };
    if (command.verb == "back" || command.verb == "pull" || command.verb == "screen") {
        if (!rest.empty()) return fail(command.verb + " takes no argument");
    } else if (command.verb == "tab") {
        if (rest.empty()) return fail("tab needs a tab title or a position");
        command.args = {rest};  // titles may hold blanks
    } else if (command.verb == "tap" && rest == "ad") {
        command.args = {rest};
    } else if (command.verb == "tap") {
        auto comma = rest.find(',');
        // Without a comma, the section is "0": "tap 3" gives {"0","3"}, and "tap 1, 2" gives
        // {"1","2"}.
        std::string section = comma == std::string::npos ? "0" : trim(rest.substr(0, comma));
        std::string row = comma == std::string::npos ? rest : trim(rest.substr(comma + 1));
        if (!isCount(section) || !isCount(row)) return fail("tap needs a row number (or SECTION,ROW), not \"" + rest + "\"");
        command.args = {section, row};
    } else if (command.verb == "swipe") {
        if (rest != "left" && rest != "right") return fail("swipe needs left or right");
        command.args = {rest};
    } else if (command.verb == "rotate") {
        if (rest != "left" && rest != "right" && rest != "portrait") return fail("rotate needs left, right or portrait");
        command.args = {rest};
    } else if (command.verb == "link") {
        if (rest.empty()) return fail("link needs the link's text or address");
        command.args = {rest};
    } else if (command.verb == "type") {
        if (rest.empty()) return fail("type needs the text to type");
        command.args = {rest};
    } else if (command.verb == "press") {
        if (rest.empty()) return fail("press needs the title of what to press");
        command.args = {rest};
    } else if (command.verb == "callout") {
        // The title is optional; without one, `args` stays empty.
        if (!rest.empty()) command.args = {rest};
    } else if (command.verb == "wait") {
        // Only validated here; `args` keeps the text as written, for whatever performs the wait.
        if (!readSeconds(rest))
            return fail("wait " + secondsWanted(rest));
        command.args = {rest};
    } else if (command.verb == "customize") {
        // The position is the last blank-separated word, so the title may hold blanks: "customize
        // Top Stories 2" gives {"Top Stories","2"}.
        auto last = rest.find_last_of(" \t");
        if (last == std::string::npos) return fail("customize needs a tab title and a position");
        std::string position = rest.substr(last + 1);
        if (!isCount(position)) return fail("customize needs a position number, not \"" + position + "\"");
        command.args = {trim(rest.substr(0, last)), position};
    } else {
        return fail("unknown command \"" + command.verb + "\"");
    }
    return command;
}
