/*
 * Turns a link into a mobilizer service address. The link is normalized, escaped once, and placed
 * into a fixed query on the host read from the mobilizer setting.
 */
#include "src/app/screens/entry/page_mobilizer.h"

#include "platform/foundation/format.h"
#include "platform/foundation/strings.h"
#include "platform/foundation/url_escape.h"

std::string mobilizedURL(const std::string& url) {
    std::string address = platform::trimWhitespaceAndNewlines(url);
    // Text with a stray "%" cannot be unescaped; it is taken as it stands.
    if (auto plain = platform::stringByReplacingPercentEscapesUsingEncoding(address, platform::StringEncoding::UTF8))
        address = *plain;
    // Trimmed again because unescaping can turn an escape such as "%20" at either end into a
    // blank.
    address = platform::trimWhitespaceAndNewlines(address);
    // If escaping fails, the unescaped address is used as it stands.
    std::string escaped =
        platform::stringByAddingPercentEscapesUsingEncoding(address, platform::StringEncoding::UTF8).value_or(address);
    return platform::format("http://%@/gwt/x?u=%@&btnGo=Go&source=wax&ie=UTF-8&oe=UTF-8",
                            platform::Settings::value(kMobilizerHostSetting), escaped);
}
