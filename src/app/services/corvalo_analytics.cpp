/*
 * Builds the install ping's address from the configuration plist, the device identifier and the
 * salt setting, sends it through URLDownload with the shared instance as receiver, and stores an
 * exact "OK" reply in the user defaults. logApplicationDownload drives the whole path.
 * installPingAddress reads no global state, so the same inputs always give the same address.
 */
#include "src/app/services/corvalo_analytics.h"

#include "platform/device/device.h"
#include "platform/foundation/format.h"
#include "platform/foundation/log.h"
#include "platform/foundation/singletons.h"
#include "platform/foundation/string_encoding.h"
#include "platform/foundation/user_defaults.h"
#include "src/app/configuration/global_variables.h"
#include "src/app/storage/md5.h"
#include "src/http/url_download.h"

std::shared_ptr<CorvaloAnalytics> CorvaloAnalytics::sharedInstance() {
    return platform::Singletons::instance<CorvaloAnalytics>([] { return std::make_shared<CorvaloAnalytics>(); });
}

std::string CorvaloAnalytics::installPingAddress(const platform::Value& plist, const std::string& deviceIdentifier,
                                                 const std::string& salt) {
    const platform::Value& applicationPK = plist["application"]["pk"];
    // The hash input is salt, then identifier, then application pk, joined with no separator, so
    // changing the order or adding a delimiter gives a different K.
    std::string k = MD5::hash(platform::format("%@%@%@", salt, deviceIdentifier, applicationPK));
    return platform::format("%@%@?udid=%@&app=%@&build=%@&k=%@", plist["corvalo_host"], kEndpointPath, deviceIdentifier,
                            applicationPK, plist["build"]["pk"], k);
}

std::string CorvaloAnalytics::logApplicationDownload() {
    auto analytics = sharedInstance();
    std::string address = installPingAddress(GlobalVariables::getPlist(), platform::Device::currentDevice()->uniqueIdentifier(),
                                             platform::Settings::value(kInstallPingSaltSetting));
    VNX_LOG_FROM(analytics.get(), "making call for application install");
    // The reply arrives later, in applicationDownloadDataUrldownloadTag on the shared instance, so
    // this call returns before any answer exists.
    URLDownload::initWithURLSenderSelectorTag(address, analytics, &CorvaloAnalytics::applicationDownloadDataUrldownloadTag,
                                              std::any(std::weak_ptr<CorvaloAnalytics>(analytics)));
    return address;
}

void CorvaloAnalytics::applicationDownloadDataUrldownloadTag(const platform::Data& data,
                                                             const std::shared_ptr<URLDownload>& download,
                                                             const std::any& tag) {
    // A reply that cannot be decoded as ASCII yields no string and is ignored. Only the exact text
    // "OK", with nothing after it such as a trailing newline, is stored.
    auto reply = platform::decodeString(data, platform::StringEncoding::ASCII);
    if (reply && *reply == "OK")
        platform::UserDefaults::standardUserDefaults()->setObjectForKey(platform::Value("OK"), kTrackedKey);
}
