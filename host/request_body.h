// Reading past the body of an HTTP request that the example feed server answers without
// looking at it (a form post answered like a GET): the body is read to its end, so the
// client sees its whole upload taken before the answer, and then dropped.
//
// A body is framed by Content-Length or by chunked transfer coding; a request with
// neither has none. Bodies over 64 MB are refused rather than read.
//
// Used on the example feed server's thread.
#pragma once

#include <functional>
#include <string>

enum class BodyReading { Done, TooLarge, Malformed, Cut };

// `head` is the request head (up to and including its blank line); `received` holds the
// bytes read after it and is consumed; `readMore` appends more bytes to `received` and
// says false when the connection ended or went quiet.
BodyReading discardRequestBody(const std::string& head, std::string& received, const std::function<bool()>& readMore);
