/*
 * Builds what the share sheet offers and what it sends. ShareOptions comes from the
 * configuration's flags, and the item titles are filtered by those flags and by ShareScreens
 * availability. Twitter and Facebook requests are made from an entry, and the mail sheet carries
 * an escaped HTML body.
 */
#include "src/app/screens/share/share_sheet.h"

#include "platform/foundation/bundle.h"
#include "platform/foundation/format.h"
#include "platform/foundation/strings.h"
#include "src/app/model/entry.h"
#include "src/app/configuration/global_variables.h"
#include "src/app/screens/entry/html_text.h"

namespace {
// Counted in UTF-16 units, not bytes.
constexpr std::size_t kFacebookDescriptionLimit = 150;
}

ShareOptions ShareOptions::fromConfiguration(const platform::Value& plist) {
    const platform::Value& configuration = plist["configuration"];
    ShareOptions options;
    // Without a configuration, every option keeps ShareOptions' default.
    if (configuration.isNull()) return options;
    options.twitter = configuration["share_twitter"].boolValue();
    options.facebook = configuration["share_facebook"].boolValue();
    options.email = configuration["share_email"].boolValue();
    options.favorite = configuration["favorites_tab"].boolValue();
    return options;
}

// The order is fixed: browser, Twitter, Facebook, email, then favourites. The favourites item
// reads as remove when the entry is saved and as add otherwise.
std::vector<std::string> shareSheetItems(bool viewInBrowser, const ShareOptions& options, bool isSaved) {
    std::vector<std::string> items;
    if (viewInBrowser) items.emplace_back(kViewInBrowserItem);
    if (options.twitter && ShareScreens::available(ShareServiceType::Twitter)) items.emplace_back(kShareOnTwitterItem);
    if (options.facebook && ShareScreens::available(ShareServiceType::Facebook)) items.emplace_back(kShareOnFacebookItem);
    if (options.email) items.emplace_back(kSendInEmailItem);
    if (options.favorite) items.emplace_back(isSaved ? kRemoveFromFavoritesItem : kAddToFavoritesItem);
    return items;
}

std::string facebookShareDescription(const std::optional<std::string>& text) {
    if (!text) return {};
    std::u16string units = platform::utf8ToUTF16(*text);
    // A text of 150 units or fewer is returned whole. A 200-unit text is cut to 150 units and then
    // back to the last space: if that space sits at index 140, the result is the first 140 units
    // followed by "...". With no space at all among the first 150 units, the description is empty.
    if (units.size() <= kFacebookDescriptionLimit) return *text;
    std::u16string head = units.substr(0, kFacebookDescriptionLimit);
    auto blank = head.rfind(u' ');
    if (blank == std::u16string::npos) return {};
    return platform::utf16ToUTF8(head.substr(0, blank)) + "...";
}

ShareScreenRequest twitterShareRequest(const Entry* entry, const std::string& url) {
    ShareScreenRequest request;
    request.serviceType = ShareServiceType::Twitter;
    // With a null entry or no title, the title is empty.
    request.title = entry && entry->title() ? *entry->title() : std::string();
    request.url = url;
    return request;
}

ShareScreenRequest facebookShareRequest(const Entry* entry, const std::string& url) {
    ShareScreenRequest request;
    request.serviceType = ShareServiceType::Facebook;
    request.title = entry && entry->title() ? *entry->title() : std::string();
    request.url = url;
    // Both the key and the secret come from the settings.
    request.apiKey = platform::Settings::value(kFacebookApplicationKeySetting);
    request.apiSecret = platform::Settings::value(kFacebookApplicationSecretSetting);
    if (entry) {
        // These are filled only when there is an entry; the description is the trimmed
        // formattedDescription.
        request.thumbnailURL = entry->thumbnail();
        request.description = facebookShareDescription(entry->formattedDescription());
    }
    // Read from the top level of the plist, not from "configuration".
    request.isCorvaloPublish = GlobalVariables::getPlist()["is_corvalo_publish"].boolValue();
    request.corvaloSiteURL = platform::Settings::value(kCorvaloSiteURLSetting);
    return request;
}

std::string shareMailBody(const std::string& title, const std::string& url, const std::string& applicationName,
                          bool corvaloPublish) {
    // The title and url are escaped before going into the HTML; the url serves as both the link's
    // href and its text.
    std::string body = platform::format("I thought you would find this interesting:<br /><br />%@ - <a href=\"%@\">%@</a><br /><br />",
                                        htmlEscaped(title), htmlEscaped(url), htmlEscaped(url));
    if (!corvaloPublish) return body + platform::format("Shared from %@, an iPhone app.", htmlEscaped(applicationName));
    // When published, the closing line links to the site URL and name read from the settings, both
    // escaped.
    return body + platform::format("Shared from %@, an iPhone app made with <a href=\"%@\">%@</a>.", htmlEscaped(applicationName),
                                   htmlEscaped(platform::Settings::value(kCorvaloSiteURLSetting)),
                                   htmlEscaped(platform::Settings::value(kCorvaloSiteNameSetting)));
}

std::shared_ptr<platform::MailComposeViewController> makeShareMailSheet(
    const std::string& title, const std::string& url, std::weak_ptr<platform::MailComposeViewControllerDelegate> delegate) {
    auto sheet = std::make_shared<platform::MailComposeViewController>();
    sheet->setMailComposeDelegate(std::move(delegate));
    sheet->setSubject(platform::format("%@", title));
    // The application's name is the main bundle's name entry.
    std::string name = platform::Bundle::mainBundle()->objectForInfoDictionaryKey(platform::kCFBundleNameKey).stringValue();
    bool published = GlobalVariables::getPlist()["is_corvalo_publish"].boolValue();
    sheet->setMessageBodyIsHTML(shareMailBody(title, url, name, published), true);
    return sheet;
}
