// The sharing action sheet that the entry page and the web page screen share: which items
// it offers, and what the Twitter, Facebook and e-mail answers hand on (the share screen's
// request, the mail sheet's subject and HTML body).
//
//   auto items = shareSheetItems(true, ShareOptions::fromConfiguration(plist), entry->isSaved());
//   auto sheet = std::make_shared<platform::ActionSheet>("", self, "Cancel", std::nullopt, items);
//   sheet->showInView(view());
//
// Text from the feed (titles, links) is escaped where it goes into the e-mail's HTML. The
// Facebook application key and secret are settings (defaults: the keys the application
// ships with) and are never logged.
//
// Main thread only (the mail sheet is a screen).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/settings.h"
#include "platform/foundation/value.h"
#include "platform/ui/mail_compose_view_controller.h"
#include "src/app/screens/share/share_screens.h"

class Entry;

inline constexpr const char* kViewInBrowserItem = "View in Browser";
inline constexpr const char* kShareOnTwitterItem = "Share on Twitter";
inline constexpr const char* kShareOnFacebookItem = "Share on Facebook";
inline constexpr const char* kSendInEmailItem = "Send in Email";
inline constexpr const char* kAddToFavoritesItem = "Add to Favorites";
inline constexpr const char* kRemoveFromFavoritesItem = "Remove from Favorites";
inline constexpr const char* kShareSheetCancel = "Cancel";

inline constexpr platform::Setting kFacebookApplicationKeySetting{"facebook_api_key", "b81f4d6e2a9c07351e8d4b2f6a0c9e73"};
inline constexpr platform::Setting kFacebookApplicationSecretSetting{"facebook_api_secret",
                                                                     "3e9c07b1a5d24f68c0b7e1d9a4f26c53"};
// The app-building service's web site, linked at the end of a published application's e-mails.
inline constexpr platform::Setting kCorvaloSiteURLSetting{"corvalo_site_url", "http://www.corvalo.example/"};
inline constexpr platform::Setting kCorvaloSiteNameSetting{"corvalo_site_name", "Corvalo"};

// The configuration's share switches (all off when there is no `configuration`).
struct ShareOptions {
    bool twitter = false;   // configuration.share_twitter
    bool facebook = false;  // configuration.share_facebook
    bool email = false;     // configuration.share_email
    bool favorite = false;  // configuration.favorites_tab
    static ShareOptions fromConfiguration(const platform::Value& plist);
};

// In order, each when its switch is on: "View in Browser" (`viewInBrowser`), "Share on
// Twitter" and "Share on Facebook" (only while a share screen is installed), "Send in
// Email", then "Remove from Favorites" (`isSaved`) or "Add to Favorites".
std::vector<std::string> shareSheetItems(bool viewInBrowser, const ShareOptions& options, bool isSaved);

// The Facebook post's description: the text whole up to 150 characters; longer, the first
// 150 cut before their last blank with "..." appended ("" when they hold no blank).
std::string facebookShareDescription(const std::optional<std::string>& text);

ShareScreenRequest twitterShareRequest(const Entry* entry, const std::string& url);
ShareScreenRequest facebookShareRequest(const Entry* entry, const std::string& url);

// "I thought you would find this interesting:…", ending with the application's name (and,
// for an application published by the app-building service, a link to its site).
std::string shareMailBody(const std::string& title, const std::string& url, const std::string& applicationName,
                          bool corvaloPublish);
// The mail sheet for an e-mail share: subject the title, the body above as HTML.
std::shared_ptr<platform::MailComposeViewController> makeShareMailSheet(
    const std::string& title, const std::string& url, std::weak_ptr<platform::MailComposeViewControllerDelegate> delegate);
