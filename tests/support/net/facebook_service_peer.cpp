/*
 * Plays the social network's side of the Facebook Connect tests on a loopback HTTPS server. The
 * constructor points the four facebook_* host settings at that server and installs one route per
 * service path; the destructor removes the settings again. The REST route parses the multipart
 * body with multipartFields and recomputes the signature with signatureOf. Only then does it check
 * the auth token or session key, so a badly signed call always gets error 104 first. The dialog
 * routes serve fixed HTML whose forms and scripts lead to fbconnect: addresses, and a second,
 * plain server serves a page from elsewhere that asks for a forged token. requestsTo and restCalls
 * read the server's request log after the fact.
 */
#include "tests/support/net/facebook_service_peer.h"

#include <algorithm>
#include <strings.h>

#include "platform/foundation/settings.h"
#include "tests/support/net/md5_hex.h"

namespace testsupport {

namespace {

HTTPServerResponse xml(const std::string& body) { return HTTPServerResponse::text(200, body, "text/xml"); }
HTTPServerResponse html(const std::string& body) { return HTTPServerResponse::text(200, body, "text/html; charset=utf-8"); }

const char* kLoginPage =
    "<html><head><title>Log in to Facebook</title></head><body>"
    "<form id=\"login\" method=\"post\" action=\"/login.php?done=1\">"
    "<input id=\"email\" name=\"email\" value=\"\"><input name=\"pass\" type=\"password\" value=\"\"></form>"
    "</body></html>";

// What the service's page does once the reader has logged in.
std::string loggedInPage() {
    return std::string("<html><head><title>Logged in</title></head><body><p>Redirecting...</p><script>"
                       "window.location = \"fbconnect://success?session_key_only=0&auth_token=") +
           FacebookServicePeer::kAuthToken + "&next=done\";</script></body></html>";
}

const char* kPermissionPage =
    "<html><head><title>Request for Permission</title></head><body>"
    "<form id=\"allow\" method=\"get\" action=\"/connect/prompt_permission.php\">"
    "<input type=\"hidden\" name=\"granted\" value=\"1\"></form></body></html>";

const char* kGrantedPage =
    "<html><head><title>Granted</title></head><body><script>window.location = \"fbconnect:success\";</script></body></html>";

// Both forms post back to the same path, with publish=1 or skip=1 in the query, which the
// prompt_feed route tells apart; the terms link leads off the service.
const char* kStreamPage =
    "<html><head><title>Publish Story</title></head><body>"
    "<form id=\"publish\" method=\"post\" action=\"/connect/prompt_feed.php?publish=1\">"
    "<input type=\"hidden\" name=\"publish\" value=\"1\"></form>"
    "<form id=\"skip\" method=\"post\" action=\"/connect/prompt_feed.php?skip=1\">"
    "<input type=\"hidden\" name=\"skip\" value=\"1\"></form>"
    "<a id=\"terms\" href=\"https://terms.example/policy.html\">Terms</a></body></html>";

// A page that does nothing but redirect by script to address; it ends the stream dialog and makes
// up the forged page.
std::string endPage(const char* address) {
    return std::string("<html><head><title>Done</title></head><body><script>window.location = \"") + address +
           "\";</script></body></html>";
}

}  // namespace

// Members are built in declaration order, so the CAFileOverride from the shared test certificate's
// path is in place before either server starts; server uses TLS while foreign keeps the default
// plain options.
FacebookServicePeer::FacebookServicePeer()
    : trust(TestCertificate::shared().certificatePath()), server(LoopbackHTTPServer::Options{.tls = true}) {
    std::string host = "127.0.0.1:" + std::to_string(server.port());
    platform::Settings::setHostValue("facebook_api_host", host);
    platform::Settings::setHostValue("facebook_video_host", host);
    platform::Settings::setHostValue("facebook_login_host", host);
    // Unlike the three host settings, the dialog base is a full URL, so it carries the https
    // scheme of the TLS server.
    platform::Settings::setHostValue("facebook_dialog_base_url", "https://" + host);

    server.route("/restserver.php", [](const HTTPServerRequest& request) {
        auto fields = multipartFields(request.body);
        // With a repeated field name the map keeps the first value, and a missing field reads as
        // empty through operator[].
        std::map<std::string, std::string> byName(fields.begin(), fields.end());
        bool special = byName["method"] == "facebook.auth.getSession";
        // auth.getSession is always checked with the application secret; any other call is checked
        // with the session secret only when it sends an ss field, otherwise with the application
        // secret.
        std::string secret = !special && byName.count("ss") ? kSessionSecret : kApplicationSecret;
        if (byName["sig"] != signatureOf(fields, secret))
            return xml("<error_response><error_code>104</error_code><error_msg>Incorrect signature</error_msg>"
                       "</error_response>");
        if (special) {
            if (byName["auth_token"] != kAuthToken)
                return xml("<error_response><error_code>100</error_code><error_msg>Invalid parameter</error_msg>"
                           "</error_response>");
            return xml(std::string("<auth_getSession_response><session_key>") + kSessionKey + "</session_key><uid>" +
                       kUid + "</uid><expires>0</expires><secret>" + kSessionSecret +
                       "</secret></auth_getSession_response>");
        }
        // Past the signature, every method but getSession needs the session key handed out above;
        // FQL queries get the first name, any other method a bare ok.
        if (byName["session_key"] != kSessionKey)
            return xml("<error_response><error_code>102</error_code><error_msg>Session key invalid or no longer valid"
                       "</error_msg></error_response>");
        if (byName["method"] == "facebook.fql.query")
            return xml(std::string("<fql_query_response list=\"true\"><user><first_name>") + kFirstName +
                       "</first_name></user></fql_query_response>");
        return xml("<ok>1</ok>");
    });
    server.route("/login.php", [](const HTTPServerRequest& request) {
        // Any method other than POST gets the empty login form.
        return request.method == "POST" ? html(loggedInPage()) : html(kLoginPage);
    });
    server.route("/connect/prompt_permission.php", [](const HTTPServerRequest& request) {
        // The allow form submits by GET, so its hidden granted=1 arrives in the query and selects
        // the granted page.
        return html(request.query.find("granted=1") != std::string::npos ? kGrantedPage : kPermissionPage);
    });
    server.route("/connect/prompt_feed.php", [](const HTTPServerRequest& request) {
        // publish=1 is tested first, so a query carrying both ends in success.
        if (request.query.find("publish=1") != std::string::npos) return html(endPage("fbconnect:success"));
        if (request.query.find("skip=1") != std::string::npos) return html(endPage("fbconnect:cancel"));
        return html(kStreamPage);
    });
    // Served by the plain second server, so the fbconnect address comes from a page outside the
    // service's host.
    foreign.route("/forged.html", [](const HTTPServerRequest&) {
        return html(endPage("fbconnect://success?auth_token=FORGED"));
    });
}

// Runs before the members are destroyed, so no setting is left pointing at a port whose server is
// about to go away.
FacebookServicePeer::~FacebookServicePeer() {
    for (const char* name : {"facebook_api_host", "facebook_video_host", "facebook_login_host", "facebook_dialog_base_url"})
        platform::Settings::removeHostValue(name);
}

// Reads parts as text from the opening boundary line, each part ending at the next CRLF, two
// dashes, boundary, CRLF; text after the last such separator is not read. With B as boundary,
// "--B\r\nContent-Disposition: form-data; name=\"v\"\r\n\r\n1.0\r\n--B\r\n" yields one pair (v,
// 1.0). A body not starting with the opening line gives nothing, and parts without name= in their
// headers are skipped.
std::vector<std::pair<std::string, std::string>> FacebookServicePeer::multipartFields(const std::string& body) {
    std::vector<std::pair<std::string, std::string>> fields;
    const std::string separator = std::string("\r\n--") + kBoundary + "\r\n";
    const std::string opening = std::string("--") + kBoundary + "\r\n";
    if (body.rfind(opening, 0) != 0) return fields;
    std::size_t at = opening.size();
    while (at < body.size()) {
        std::size_t end = body.find(separator, at);
        if (end == std::string::npos) break;
        std::string part = body.substr(at, end - at);
        std::size_t headEnd = part.find("\r\n\r\n");
        std::size_t nameAt = part.find("name=\"");
        if (headEnd != std::string::npos && nameAt != std::string::npos && nameAt < headEnd) {
            nameAt += 6;
            fields.emplace_back(part.substr(nameAt, part.find('"', nameAt) - nameAt), part.substr(headEnd + 4));
        }
        at = end + separator.size();
    }
    return fields;
}

std::string FacebookServicePeer::signatureOf(std::vector<std::pair<std::string, std::string>> fields,
                                             const std::string& secret) {
    // fields is taken by value, so removing sig and sorting leave the caller's list untouched.
    std::erase_if(fields, [](const auto& f) { return f.first == "sig"; });
    // Keys compare case-insensitively, and stable_sort keeps repeated keys in their sent order.
    std::stable_sort(fields.begin(), fields.end(),
                     [](const auto& a, const auto& b) { return strcasecmp(a.first.c_str(), b.first.c_str()) < 0; });
    std::string text;
    // Pairs are joined with no separator and the secret appended: (v,1.0), (api_key,k), (sig,x)
    // with secret s hash the text "api_key=kv=1.0s".
    for (const auto& [key, value] : fields) text += key + "=" + value;
    return md5Hex(text + secret);
}

// Copies of the logged requests whose path, query excluded, equals path, in arrival order.
std::vector<HTTPServerRequest> FacebookServicePeer::requestsTo(const std::string& path) const {
    std::vector<HTTPServerRequest> found;
    for (auto& request : server.requests())
        if (request.path == path) found.push_back(request);
    return found;
}

std::vector<std::map<std::string, std::string>> FacebookServicePeer::restCalls() const {
    std::vector<std::map<std::string, std::string>> calls;
    for (const auto& request : requestsTo("/restserver.php")) {
        auto fields = multipartFields(request.body);
        // Each call becomes a map, so for a repeated field only its first value is kept.
        calls.emplace_back(fields.begin(), fields.end());
    }
    return calls;
}

}  // namespace testsupport
