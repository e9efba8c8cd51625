/*
 * Answers the loopback ad server's requests from state that tests set, with every setter and every
 * read of that state held under one mutex. The constructor makes `answer` the server's fallback.
 * `answer` checks the path against a fixed order of prefixes and exact paths, returns the first
 * match, and otherwise returns 404. GET ad requests take one queued reply each before falling back
 * to the standing one. Replies marked with `stallAfter = 0` wait until the server's
 * `releaseStalls`.
 */
#include "tests/support/net/admob_server.h"

#include "platform/foundation/url_escape.h"

namespace testsupport {

namespace {

// When `text` is shorter than `prefix`, `compare` sees only the characters that exist, so the
// result is unequal. An empty prefix matches every text.
bool startsWith(const std::string& text, std::string_view prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

// The unescaped value of `key` in a "k=v&k2=v2" query ("+" is a space).
std::optional<std::string> queryValue(const std::string& query, const std::string& key) {
    // `start <= size` lets a trailing empty piece after a final '&' be checked. Once `start`
    // passes the end, the loop stops and the key counts as absent.
    std::size_t start = 0;
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        std::string piece = query.substr(start, end - start);
        // Matching `key + "="` keeps "queryX=1" from matching "query". When a key appears more
        // than once, the first piece wins.
        if (startsWith(piece, key + "=")) {
            std::string value = piece.substr(key.size() + 1);
            // '+' becomes a space before unescaping, so an escaped %2B still decodes to a plus.
            // For example, "x+y%2B" gives "x y+".
            for (char& c : value)
                if (c == '+') c = ' ';
            return platform::stringByReplacingPercentEscapesUsingEncoding(value, platform::StringEncoding::UTF8);
        }
        start = end + 1;
    }
    return std::nullopt;
}

}  // namespace

AdMobServer::AdMobServer() {
    server_.setFallback([this](const HTTPServerRequest& request) { return answer(request); });
}

std::string AdMobServer::baseURL() const {
    std::string url = server_.url("/");
    // Drops the slash that `url("/")` ends with, so `urlFor` can join paths that begin with '/'.
    url.pop_back();
    return url;
}

void AdMobServer::setStringsFile(const std::string& language, std::string text) {
    std::lock_guard lock(mutex_);
    stringsFiles_[language] = std::move(text);
}

void AdMobServer::setAdReply(std::string body, int status) {
    std::lock_guard lock(mutex_);
    standingAdReply_ = Reply{status, std::move(body)};
}

void AdMobServer::queueAdReply(std::string body, int status) {
    std::lock_guard lock(mutex_);
    queuedAdReplies_.push_back(Reply{status, std::move(body)});
}

void AdMobServer::setClickReply(std::string body) {
    std::lock_guard lock(mutex_);
    clickReply_ = std::move(body);
}

std::vector<HTTPServerRequest> AdMobServer::requestsTo(const std::string& method, const std::string& pathPrefix) const {
    std::vector<HTTPServerRequest> found;
    // Method must match exactly; the path only has to start with `pathPrefix`.
    for (auto& request : server_.requests())
        if (request.method == method && startsWith(request.path, pathPrefix)) found.push_back(std::move(request));
    return found;
}

const std::string& AdMobServer::iconPNG() {
    // Built once, on the first call.
    static const std::string png = [] {
        const unsigned char bytes[] = {
            0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00,
            0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x72, 0xb6, 0x0d, 0x24, 0x00,
            0x00, 0x00, 0x11, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x84, 0x19,
            0x60, 0x0c, 0x00, 0x47, 0xca, 0x07, 0xf9, 0x67, 0x59, 0x6e, 0xb7, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45,
            0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
        // Built from a pointer and a length because the bytes contain zeros, which a C-string
        // constructor would stop at.
        return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
    }();
    return png;
}

void AdMobServer::setSuggestionReply(const std::string& query, std::string body) {
    std::lock_guard lock(mutex_);
    suggestionReplies_[query] = std::move(body);
}

void AdMobServer::holdSuggestionsFor(const std::string& query) {
    std::lock_guard lock(mutex_);
    heldSuggestions_.insert(query);
}

HTTPServerResponse AdMobServer::answer(const HTTPServerRequest& request) {
    const std::string& path = request.path;
    if (startsWith(path, "/static/iphone/browser/") || startsWith(path, "/static/iphone/img/"))
        return HTTPServerResponse::text(200, iconPNG(), "image/png");
    if (startsWith(path, kStringsPath)) {
        // "/static/iphone/i18n/20100614/en.strings" gives `file` "en.strings" and lookup key "en".
        // A bare ".strings" fails the length check and gets 404.
        std::string file = path.substr(std::string_view(kStringsPath).size());
        constexpr std::string_view extension = ".strings";
        if (file.size() > extension.size() && file.compare(file.size() - extension.size(), extension.size(), extension) == 0) {
            std::lock_guard lock(mutex_);
            auto found = stringsFiles_.find(file.substr(0, file.size() - extension.size()));
            if (found != stringsFiles_.end()) return HTTPServerResponse::text(200, found->second, "text/plain; charset=utf-8");
        }
        return HTTPServerResponse::text(404, "Not Found");
    }
    if (path == "/ad_source.php" && request.method == "GET") {
        std::lock_guard lock(mutex_);
        // A queued reply, if any, replaces the standing one for this request only.
        std::optional<Reply> reply = standingAdReply_;
        if (!queuedAdReplies_.empty()) {
            reply = std::move(queuedAdReplies_.front());
            queuedAdReplies_.pop_front();
        }
        if (reply) return HTTPServerResponse::text(reply->status, reply->body, "text/javascript; charset=utf-8");
        // With nothing queued and no standing reply, the request still gets a 200 with an empty
        // body.
        return HTTPServerResponse::text(200, "");
    }
    // Any other method on this path, such as the visit-ping POSTs, gets an empty 200.
    if (path == "/ad_source.php") return HTTPServerResponse::text(200, "");
    if (startsWith(path, "/click/")) {
        std::lock_guard lock(mutex_);
        return HTTPServerResponse::text(200, clickReply_, "application/json");
    }
    if (path == "/not_an_image.png") return HTTPServerResponse::text(200, "not an image", "image/png");
    if (startsWith(path, "/pixel/")) return HTTPServerResponse::text(200, "");
    if (startsWith(path, "/held/")) {
        auto held = HTTPServerResponse::text(200, "");
        // Sends nothing until `releaseHeldPixels`.
        held.stallAfter = 0;
        return held;
    }
    if (path == "/suggest" && request.method == "GET") {
        std::optional<std::string> text = queryValue(request.query, "query");
        std::lock_guard lock(mutex_);
        // A missing "query" value falls back to the `{"data":[]}` default.
        auto found = text ? suggestionReplies_.find(*text) : suggestionReplies_.end();
        auto reply = HTTPServerResponse::text(200, found != suggestionReplies_.end() ? found->second : R"({"data":[]})",
                                              "application/json");
        // Only texts given to `holdSuggestionsFor` are held back.
        if (text && heldSuggestions_.count(*text)) reply.stallAfter = 0;
        return reply;
    }
    if (startsWith(path, "/pages/"))
        return HTTPServerResponse::text(200, "<html><body><p>" + path.substr(7) + "</p></body></html>", "text/html");
    // Two local redirects lead to the store URL, making three hops in all.
    if (path == "/affiliate/1") return HTTPServerResponse::redirect(302, urlFor("/affiliate/2"));
    if (path == "/affiliate/2") return HTTPServerResponse::redirect(302, urlFor("/affiliate/3"));
    if (path == "/affiliate/3") return HTTPServerResponse::redirect(302, kAffiliateStoreURL);
    // "/assets/missing.png" falls through to the 404 below.
    if (startsWith(path, "/assets/") && path != "/assets/missing.png") return HTTPServerResponse::text(200, iconPNG(), "image/png");
    return HTTPServerResponse::text(404, "Not Found");
}

}  // namespace testsupport
