// CorvaloAnalytics: the install ping. Every launch reports itself to the app-building
// service's install-tracking endpoint with a GET of
//
//   <corvalo_host>/analytics/log_application_download?udid=<device>&app=<app pk>&build=<build pk>&k=<K>
//
// where K is the MD5 (md5.h: 32 upper-case hex digits) of the salt, the device's unique
// identifier and the application's pk, concatenated. The endpoint checks K, so it is made
// exactly so. The salt ships with the application and is the setting
// `install_ping_salt`. The request goes on URLDownload's shared queue; a reply of exactly
// "OK" stores "OK" under the user default "has_successfully_sent_app_download_message"
// (which nothing reads: the ping goes out at every launch whatever it says). Any other
// reply and any failure are ignored.
//
//   CorvaloAnalytics::logApplicationDownload();   // first thing at launch; returns at once
//
// One per launch (a platform::Singletons member) receives the reply. Main thread.
#pragma once

#include <any>
#include <memory>
#include <string>

#include "platform/foundation/data.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/value.h"

class URLDownload;

inline constexpr platform::Setting kInstallPingSaltSetting{"install_ping_salt", "plovtek"};

class CorvaloAnalytics : public std::enable_shared_from_this<CorvaloAnalytics> {
public:
    static constexpr const char* kTrackedKey = "has_successfully_sent_app_download_message";
    static constexpr const char* kEndpointPath = "/analytics/log_application_download";

    static std::shared_ptr<CorvaloAnalytics> sharedInstance();

    // Builds and sends the ping; answers the address requested.
    static std::string logApplicationDownload();
    // Always NO: the ping is sent at every launch.
    static bool hasApplicationDownloadBeenTracked() { return false; }

    // The ping's address for this configuration, device identifier and salt.
    static std::string installPingAddress(const platform::Value& plist, const std::string& deviceIdentifier,
                                          const std::string& salt);

    // applicationDownloadData:urldownload:tag: — the endpoint's reply.
    void applicationDownloadDataUrldownloadTag(const platform::Data& data, const std::shared_ptr<URLDownload>& download,
                                               const std::any& tag);
};
