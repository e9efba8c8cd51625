// MD5: the digest name of a stored object: the MD5 of a name's UTF-8 bytes as 32
// upper-case hexadecimal digits (object archive file names).
//
//   MD5::hash("http://127.0.0.1/photo.jpg")   // "9F1C…", always 32 characters
//
// Any thread.
#pragma once

#include <string>
#include <string_view>

class MD5 {
public:
    static std::string hash(std::string_view text);
};
