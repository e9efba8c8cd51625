// AdMobServer: a loopback stand-in for the AdMob ad and static-asset servers, on one
// LoopbackHTTPServer (127.0.0.1). It answers:
//
//   /static/iphone/browser/<name>, /static/iphone/img/<name>   a valid 2 x 2 PNG icon
//   /static/iphone/i18n/20100614/<language>.strings             the strings file the test
//                                                               set for that language
//                                                               (old-style text), else 404
//   /ad_source.php                                              200, empty (visit pings)
//
// Every request is recorded (server().requests()). Point the library's
// "admob_ad_server_url" and "admob_static_server_url" settings at baseURL().
//
//   testsupport::AdMobServer admob;
//   admob.setStringsFile("en", "{ \"Cancel\" = \"Abbrechen\"; }");
//   Settings::setHostValue("admob_ad_server_url", admob.baseURL());
//
// Thread-safe.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "tests/support/net/loopback_http_server.h"

namespace testsupport {

class AdMobServer {
public:
    AdMobServer();

    LoopbackHTTPServer& server() { return server_; }
    // "http://127.0.0.1:<port>" (no trailing slash).
    std::string baseURL() const;

    void setStringsFile(const std::string& language, std::string text);

    // The bytes served for every icon.
    static const std::string& iconPNG();

    static constexpr const char* kStringsPath = "/static/iphone/i18n/20100614/";

private:
    HTTPServerResponse answer(const HTTPServerRequest& request);

    std::mutex mutex_;
    std::map<std::string, std::string> stringsFiles_;
    LoopbackHTTPServer server_;
};

}  // namespace testsupport
