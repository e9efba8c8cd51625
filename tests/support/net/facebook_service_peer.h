// FacebookServicePeer: the social network's REST service and its dialog pages on one
// loopback HTTPS server, as the Facebook Connect client meets them. It serves:
//   POST /restserver.php             recomputes "sig" from the multipart body (which has
//                                    no closing delimiter) and answers getSession, the FQL
//                                    first-name query and anything else with XML, or an
//                                    "error_response" (104) for a wrong signature
//   GET  /login.php                  the login page: a form whose reply runs
//                                    window.location = "fbconnect://success?...&auth_token=T&..."
//   GET  /connect/prompt_permission.php   a page whose "allow" form ends in "fbconnect:success"
//   POST /connect/prompt_feed.php    the stream page: "publish" and "skip" forms ending in
//                                    "fbconnect:success" / "fbconnect:cancel", and a plain link
// A second, plain server plays a foreign site whose page asks for an "fbconnect:" address.
//
//   testsupport::FacebookServicePeer peer;    // points the facebook_* settings at itself
//
// Made and destroyed on the test's thread; served on the servers' threads.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/net/loopback_http_server.h"
#include "tests/support/net/test_certificate.h"

namespace testsupport {

class FacebookServicePeer {
public:
    static constexpr const char* kApplicationKey = "app-key";
    static constexpr const char* kApplicationSecret = "app-secret";
    static constexpr const char* kAuthToken = "T0K3N";
    static constexpr const char* kSessionKey = "session-key";
    static constexpr const char* kSessionSecret = "session-secret";
    static constexpr const char* kUid = "1234567890123";
    static constexpr const char* kFirstName = "Ada";
    static constexpr const char* kBoundary = "5a4dzMmm0lWRmFcnErsiBiOnIcHXpzXJUcen2t4u";

    FacebookServicePeer();
    ~FacebookServicePeer();

    // The fields of a multipart body without a closing delimiter, in order.
    static std::vector<std::pair<std::string, std::string>> multipartFields(const std::string& body);
    // The service's reading of a signature: the sorted pairs but "sig", then the secret.
    static std::string signatureOf(std::vector<std::pair<std::string, std::string>> fields, const std::string& secret);

    std::vector<HTTPServerRequest> requestsTo(const std::string& path) const;
    // The fields of every REST call so far, in order.
    std::vector<std::map<std::string, std::string>> restCalls() const;
    // The address of the foreign page that asks for "fbconnect://success?auth_token=FORGED".
    std::string foreignPage() const { return foreign.url("/forged.html"); }

    CAFileOverride trust;
    LoopbackHTTPServer server;
    LoopbackHTTPServer foreign;
};

}  // namespace testsupport
