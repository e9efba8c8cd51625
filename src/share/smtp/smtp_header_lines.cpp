#include "src/share/smtp/smtp_header_lines.h"

#include <algorithm>

#include "src/share/smtp/base64_additions.h"

namespace {

// A line holding encoded-words is at most 76 characters. Each word is
// "=?UTF-8?B?" + Base64 + "?=" (12 characters around the Base64, 4 per 3 bytes): on a
// continuation line (a blank, then the word) 45 bytes make 73 characters; on the first
// line, behind "Subject: ", 39 bytes make 73 too.
constexpr std::size_t kWordBytes = 45;
constexpr std::size_t kFirstWordBytes = 39;
constexpr std::string_view kEncodedSubjectName = "Subject: ";

bool needsEncoding(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return byte >= 0x7F || (byte < 0x20 && byte != '\t');
    });
}

// The length of the UTF-8 sequence `lead` starts; 1 for a byte that starts none.
std::size_t sequenceLength(unsigned char lead) {
    if (lead >= 0xF0 && lead < 0xF8) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

// A character is never split between two words: each word decodes on its own.
std::string encodedWords(std::string_view text) {
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t wordBytes = out.empty() ? kFirstWordBytes : kWordBytes;
        std::size_t end = start;
        while (end < text.size()) {
            std::size_t next = std::min(text.size(), end + sequenceLength(static_cast<unsigned char>(text[end])));
            if (next - start > wordBytes) break;
            end = next;
        }
        if (!out.empty()) out += "\r\n ";
        out += "=?UTF-8?B?" + encodeBase64ForData(text.substr(start, end - start)) + "?=";
        start = end;
    }
    return out;
}

// Where a line over the limit folds: the last blank that leaves at most the limit before
// it, or npos.
std::size_t foldPoint(std::string_view line) {
    for (std::size_t i = std::min(line.size() - 1, kMaxSMTPLineOctets); i > 0; --i)
        if (line[i] == ' ' || line[i] == '\t') return i;
    return std::string_view::npos;
}

void appendFolded(std::string& out, std::string_view line) {
    while (line.size() > kMaxSMTPLineOctets) {
        std::size_t at = foldPoint(line);
        if (at == std::string_view::npos) break;
        out.append(line.substr(0, at));
        out += "\r\n";
        line.remove_prefix(at);
    }
    out.append(line);
}

}  // namespace

std::string subjectHeaderLines(std::string_view subject) {
    std::string plain = "Subject:" + std::string(subject);
    if (!needsEncoding(subject)) {
        std::string folded = foldLongHeaderLines(plain);
        bool fits = true;
        for (std::size_t start = 0; start < folded.size() && fits;) {
            std::size_t end = std::min(folded.find("\r\n", start), folded.size());
            fits = end - start <= kMaxSMTPLineOctets;
            start = end + 2;
        }
        if (fits) return folded + "\r\n";
    }
    return std::string(kEncodedSubjectName) + encodedWords(subject) + "\r\n";
}

std::string foldLongHeaderLines(std::string_view block) {
    std::string out;
    out.reserve(block.size());
    std::size_t start = 0;
    while (start < block.size()) {
        std::size_t end = block.find("\r\n", start);
        if (end == std::string_view::npos) end = block.size();
        appendFolded(out, block.substr(start, end - start));
        if (end < block.size()) out += "\r\n";
        start = end + 2;
    }
    return out;
}
