// Fuzzes the AdMob query-string reader (bridge URLs from ad pages reach it) on arbitrary
// bytes, and checks the round trip: a dictionary written by queryStringFromDictionary,
// whose keys stay distinct once lower-cased, reads back as the same pairs with
// lower-cased keys. The input is cut at 0x01 bytes into alternating keys and values.
//   cmake --preset fuzz && cmake --build --preset fuzz --target admob_query_string_fuzz
//   build/fuzz/fuzz/admob/admob_query_string_fuzz -max_total_time=60
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "platform/foundation/strings.h"
#include "src/ads/admob/admob_url_download.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(bytes), size);
    AdMobURLDownload::dictionaryFromQueryString(input);

    platform::Value written = platform::Value::dictionary();
    platform::Value expected = platform::Value::dictionary();
    std::set<std::string> lowered;
    std::size_t start = 0;
    while (start < input.size()) {
        std::size_t keyEnd = input.find('\x01', start);
        if (keyEnd == std::string_view::npos) break;
        std::size_t valueEnd = input.find('\x01', keyEnd + 1);
        if (valueEnd == std::string_view::npos) valueEnd = input.size();
        std::string key(input.substr(start, keyEnd - start));
        std::string value(input.substr(keyEnd + 1, valueEnd - keyEnd - 1));
        start = valueEnd + 1;
        if (!platform::isValidUTF8(key) || !platform::isValidUTF8(value) || written.asDictionary().find(key)) continue;
        if (!lowered.insert(platform::lowercase(key)).second) continue;
        written.set(key, platform::Value(value));
        expected.set(platform::lowercase(key), platform::Value(value));
    }
    platform::Value read = AdMobURLDownload::dictionaryFromQueryString(AdMobURLDownload::queryStringFromDictionary(written));
    if (read != expected) std::abort();
    return 0;
}
