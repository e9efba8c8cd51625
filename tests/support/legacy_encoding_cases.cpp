#include "tests/support/legacy_encoding_cases.h"

#include <stdlib.h>
#include <unistd.h>

#include <fstream>

#include "tests/support/command_output.h"

namespace testsupport {

const std::vector<LabelledLegacyText>& labelledLegacyTexts() {
    static const std::vector<LabelledLegacyText> texts = [] {
        std::vector<LabelledLegacyText> t = {
            // windows-1252's characters in 0x80 to 0x9F, which ISO-8859-1 has as controls.
            {"ISO-8859-1", "CP1252", "Price \u20ac5 \u2026 \u201cmore\u201d \u2014 \u2018dash\u2019"},
            {"US-ASCII", "CP1252", "Caf\u00e9 \u20ac5 \u2122"},
            {"latin1", "CP1252", "Na\u00efve \u0160koda \u0178"},
            {"ISO-8859-9", "CP1254", "\u0130stanbul \u20ac5 \u011f\u00fc\u015f\u00f6"},
            // 镕 and 喆, in GBK only.
            {"GB2312", "GBK", "朱镕基 陶喆 今日新闻"},
            // Syllables of the Korean code page of Windows, beyond KS X 1001's.
            {"EUC-KR", "CP949", "똠방각하 뷁 햏 구라치다"},
            {"TIS-620", "CP874", "ข่าววันนี้ \u20ac5 \u2026"},
            // NEC's and IBM's characters of the Japanese code page of Windows.
            {"Shift_JIS", "CP932", "①② ㈱ 髙橋 﨑"},
            {"EUC-JP", "EUC-JP-MS", "①② 今日のニュース"},
            {"Big5", "BIG5-HKSCS", "香港 𨋢 今日新聞"},
            // Bytes that are valid UTF-8 by chance ("ƨ"): the label says what they are.
            {"windows-1251", "CP1251", "ЖЁ"},
            // JIS X 0208's wave dash and minus sign (0x2141, 0x215D), which the web reads as
            // the Japanese code page of Windows does: as the fullwidth tilde and hyphen-minus.
            {"Shift_JIS", "SHIFT_JIS", "〜 −", "～ －"},
            {"EUC-JP", "EUC-JP", "〜 −", "～ －"},
        };
        for (auto& row : t)
            if (row.shown.empty()) row.shown = row.text;
        return t;
    }();
    return texts;
}

std::optional<std::string> iconvFromUTF8(const std::string& text, const std::string& encoding) {
    char path[] = "/tmp/varnex-iconv-XXXXXX";
    int fd = ::mkstemp(path);
    if (fd < 0) return std::nullopt;
    ::close(fd);
    std::ofstream(path, std::ios::binary) << text;
    CommandOutput out = commandOutput("iconv -f UTF-8 -t '" + encoding + "' '" + path + "'");
    ::unlink(path);
    if (out.status != 0) return std::nullopt;
    return out.printed;
}

}  // namespace testsupport
