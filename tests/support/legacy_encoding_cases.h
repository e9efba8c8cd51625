// Texts in the web's legacy encodings, each written by iconv (an encoder apart from the
// decoders under test) in the encoding the web reads under a label, and labelled with a
// name that, read strictly, means a smaller character set: "ISO-8859-1" over windows-1252
// bytes, "GB2312" over GBK ones, "EUC-KR" over the Korean code page of Windows, and so on.
// A page and a feed carrying such a label must show the text written. The page and feed
// tests wrap the text in their documents and write the whole with `iconvFromUTF8`.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct LabelledLegacyText {
    const char* label;      // the name the document gives its encoding
    const char* writtenIn;  // iconv's name of the encoding the bytes are in
    std::string text;       // UTF-8, written in `writtenIn`
    std::string shown;      // UTF-8, what a reader of the label shows
};

const std::vector<LabelledLegacyText>& labelledLegacyTexts();

// `text` (UTF-8) in `encoding`, as iconv writes it; nullopt when iconv fails.
std::optional<std::string> iconvFromUTF8(const std::string& text, const std::string& encoding);

}  // namespace testsupport
