// AdMobURLDownload: the one HTTP download of the AdMob library. Ad requests, icons and
// images, click posts, strings files and visit pings all go through it, so every request
// carries the library's User-Agent ("USER-AGENT") and, when the device has an identifier,
// its hashed form ("X-ADMOB-ISU").
//
// A download reports once, to its delegate, through the success or the failure callback;
// the failure's `error()` is in kAdMobURLDownloadErrorDomain (codes below). The delegate
// is held weakly: a download whose delegate is gone calls nothing. cancel() stops every
// later callback (a callback already under way finishes). A body past the download limit
// (platform/net/download_limit.h: a strings file, an image, a script, an ad reply) is not
// read on and fails as a lost connection ("The network connection was lost.").
//
// Two roads: by default the download runs on the main run loop and calls back there; with
// `setInBackground(true)` it runs synchronously on a thread of its own and calls back on
// that thread, so its delegate must be ready for both. A running download keeps itself
// alive, so the caller may drop its pointer after starting it.
//
//   auto download = AdMobURLDownload::create();
//   download->setIdentifier("en");
//   download->setDelegate(self);                                   // a weak_ptr
//   download->setSuccessSelector([](AdMobURLDownload& d) { use(d.data()); });
//   download->setFailureSelector([](AdMobURLDownload& d) { log(d.error()); });
//   download->loadContentsOfURLAtString(url);
//
// The class operations (user agent, hashed identifier, query strings) are thread-safe; a
// download's own operations may be called from any thread.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/data.h"
#include "platform/foundation/error.h"
#include "platform/foundation/url.h"
#include "platform/foundation/value.h"
#include "platform/net/url_request.h"

inline constexpr const char* kAdMobURLDownloadErrorDomain = "kAdMobURLDownloadErrorDomain";
enum AdMobURLDownloadErrorCode : long {
    kAdMobURLDownloadEmptyURLError = -1,       // the URL string is missing or empty
    kAdMobURLDownloadNoConnectionError = -2,   // no connection can be made for the URL
    kAdMobURLDownloadHTTPStatusError = -3,     // the server answered 400 or above
    kAdMobURLDownloadConnectionFailedError = -4,  // the connection failed (main-loop road)
    // any other code: a background download failed with that underlying code
};

class AdMobURLDownload : public std::enable_shared_from_this<AdMobURLDownload> {
public:
    using Selector = std::function<void(AdMobURLDownload&)>;

    // Cache policy 0 (the protocol's), no user info, on the main-loop road.
    static std::shared_ptr<AdMobURLDownload> create();
    ~AdMobURLDownload();

    void loadContentsOfURLAtString(std::optional<std::string_view> url);
    // With a body the request is a POST, of `contentType` or "application/x-www-form-urlencoded".
    void loadContentsOfURLAtStringPostBodyContentType(std::optional<std::string_view> url,
                                                      std::optional<platform::Data> postBody,
                                                      std::optional<std::string> contentType);
    void cancel();
    // "<AdMobURLDownload %p identifier:%@ url:%@>"
    std::string description() const;

    std::optional<std::string> identifier() const;
    void setIdentifier(std::optional<std::string> identifier);
    std::weak_ptr<void> delegate() const;
    void setDelegate(std::weak_ptr<void> delegate);
    void setSuccessSelector(Selector selector);
    void setFailureSelector(Selector selector);
    platform::Data data() const;
    platform::Error error() const;
    std::optional<std::string> targetURL() const;
    // The requested URL at the start; on the main-loop road, the URL of the last response
    // that redirected (none once the first request went out without a redirect).
    std::optional<platform::URL> redirectFreeURL() const;
    unsigned cachePolicy() const;
    void setCachePolicy(unsigned policy);
    platform::Value userInfo() const;
    void setUserInfo(platform::Value userInfo);
    bool inBackground() const;
    void setInBackground(bool inBackground);

    // "Mozilla/5.0 (<model>; U; CPU <system> <version> like Mac OS X; HW <machine>; <locale>)
    // AppleWebKit/525.18.1 (KHTML, like Gecko) (AdMob-iSDK-20100614[; <DTSDKName>])", made
    // once per launch.
    static std::string userAgent();
    // MD5 of the device identifier, 32 upper-case hex digits; nullopt without an identifier.
    static std::optional<std::string> hashedISU();
    // "k=v&k2=v2" of each key's and value's description through encodeURL, in the dictionary's order.
    static std::string queryStringFromDictionary(const platform::Value& dictionary);
    // Pieces between runs of "&" and ";" that split on "=" into exactly two parts give
    // lower-cased, unescaped keys and unescaped values (UTF-8); later keys replace earlier
    // ones. A piece whose escapes do not decode to UTF-8 is skipped.
    static platform::Value dictionaryFromQueryString(std::optional<std::string_view> query);
    // UTF-8 percent escaping of every character outside the unreserved set (escapedOutsideUnreservedSet).
    static std::string encodeURL(std::string_view text);
    // Background downloads started and not yet returned from their thread (their callbacks
    // included), in the whole process: what a caller that must outlive them waits for.
    static int backgroundDownloadsInFlight();

private:
    class Connection;
    AdMobURLDownload() = default;
    void performInBackground(const platform::URLRequest& request);
    void performOnMainLoop(const platform::URLRequest& request);
    void failWithCode(long code, const std::string& description);
    void report(bool success);
    void setRedirectFreeURL(std::optional<platform::URL> url);
    // False (nothing appended) when the body would pass the download limit.
    bool appendData(const platform::Data& bytes);
    void clearData();

    mutable std::mutex mutex_;
    std::optional<std::string> identifier_;
    std::weak_ptr<void> delegate_;
    Selector successSelector_;
    Selector failureSelector_;
    platform::Data data_;
    std::shared_ptr<Connection> activeConnection_;
    platform::Error error_;
    std::optional<std::string> targetURL_;
    std::optional<platform::URL> redirectFreeURL_;
    unsigned cachePolicy_ = 0;
    platform::Value userInfo_;
    bool inBackground_ = false;
    bool cancelled_ = false;
};
