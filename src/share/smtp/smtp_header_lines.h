// Header lines of an outgoing e-mail as SMTP and mail readers take them: no line over 998
// octets, and a subject that ASCII cannot carry written as RFC 2047 encoded-words.
//
//   subjectHeaderLines("Corvalo Message")  // "Subject:Corvalo Message\r\n", as always
//   subjectHeaderLines("Grüße ✓")          // "Subject: =?UTF-8?B?R3LDvMOfZSDinJM=?=\r\n"
//   foldLongHeaderLines(block);             // lines over 998 octets cut before a blank
//
// Thread-safe: no state.
#pragma once

#include <string>
#include <string_view>

// The longest line SMTP carries, its CR LF not counted.
inline constexpr std::size_t kMaxSMTPLineOctets = 998;

// The Subject header, CR LF ended. Plain ASCII text that fits on a line goes as it is;
// other text (characters beyond ASCII, control characters, or a run too long to fold)
// goes as UTF-8 encoded-words, one per line, no line (the first with its field name) over
// the 76 characters mail readers allow for encoded-words.
std::string subjectHeaderLines(std::string_view subject);

// Folds each line of a CR LF header block that is longer than 998 octets before a blank
// (the blank starting the continuation line), as late as the limit allows. A line with no
// blank to fold at stays as it is.
std::string foldLongHeaderLines(std::string_view block);
