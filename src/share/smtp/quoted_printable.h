// Quoted-printable, the transfer encoding a text part takes when a line of it is too long
// for SMTP (more than 998 octets): every line of the result is at most 76 characters,
// long lines being cut by soft breaks ("=" at the end) that the reader joins again.
//
//   std::string wire = encodeQuotedPrintable("Grüße\n" + std::string(1200, 'x'));
//   // "Gr=C3=BC=C3=9Fe\r\nxxx…=\r\nxxx…"
//
// Line ends of the text (CR LF, a lone CR or a lone LF, as the message data reads them)
// become CR LF; printable ASCII other than "=" stays, and so do blanks except at a line's
// end; every other byte is written "=XX". Decoding undoes it, giving the text with CR LF
// line ends.
//
// Thread-safe: no state.
#pragma once

#include <string>
#include <string_view>

std::string encodeQuotedPrintable(std::string_view text);
// Lenient: an "=" not followed by two hex digits or a line end stays as it is.
std::string decodeQuotedPrintable(std::string_view encoded);
