// Fuzzes the OAuth engine's token replies as the token fetches hand them over: the first byte
// picks the road (a request-token or an access-token reply, whether the exchange succeeded,
// whether the reader has typed a PIN); the rest is the reply's body.
//
// Checked besides "no crash": a request token's values are decoded text no longer than any
// token, and its authorisation page stays on the service's host and path. An access-token
// reply is either one failure told to the delegate with nothing kept, or a login whose token
// has key and secret within the same bounds; what it keeps for the screen name is bounded,
// and a fresh engine given the kept reply is authorised with the very same token, which
// then signs a request.
//   cmake --preset fuzz && cmake --build --preset fuzz --target twitter_token_reply_fuzz
//   build/fuzz/fuzz/share/twitter_token_reply_fuzz -max_total_time=60
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/support/temporary_home.h"
#include "platform/foundation/log.h"
#include "platform/foundation/strings.h"
#include "src/share/oauth/oa_mutable_url_request.h"
#include "src/share/twitter_oauth/sa_oauth_twitter_engine.h"

namespace {

// The longest reply kept, with the PIN the engine adds to it.
constexpr std::size_t kLongestKeptReply = 4096 + 64;

struct Keeper : SA_OAuthTwitterEngineDelegate {
    std::vector<std::pair<std::string, std::string>> stored;  // reply, screen name
    std::optional<std::string> kept;
    int failures = 0;
    void storeCachedTwitterOAuthDataForUsername(const std::string& data, const std::string& username) override {
        stored.emplace_back(data, username);
    }
    std::optional<std::string> cachedTwitterOAuthDataForUsername(const std::string&) override { return kept; }
    void twitterOAuthConnectionFailedWithData(const platform::Error&) override { ++failures; }
};

void check(bool condition) {
    if (!condition) std::abort();
}

bool boundedText(const std::string& value) {
    return value.size() <= OAToken::kLongestValue && platform::isValidUTF8(value);
}

std::shared_ptr<SA_OAuthTwitterEngine> engineFor(const std::shared_ptr<Keeper>& keeper) {
    auto engine = SA_OAuthTwitterEngine::OAuthTwitterEngineWithDelegate(keeper);
    engine->setConsumerKey("consumer");
    engine->setConsumerSecret("consumer-secret");
    return engine;
}

void checkRequestToken(SA_OAuthTwitterEngine& engine) {
    if (const auto& token = engine.requestToken())
        check(boundedText(token->key()) && boundedText(token->secret()) && boundedText(token->pin()));
    auto page = engine.authorizeURLRequest();
    if (!page) return;
    auto authorize = engine.authorizeURL();
    check(authorize && page->url().host() == authorize->host() && page->url().path() == authorize->path());
}

void checkAccessToken(SA_OAuthTwitterEngine& engine, const Keeper& keeper) {
    const auto& token = engine.accessToken();
    check((keeper.failures == 1) != bool(token));
    if (!token) {
        check(keeper.stored.empty());
        return;
    }
    check(!token->key().empty() && !token->secret().empty() && boundedText(token->key()) &&
          boundedText(token->secret()));
    check(keeper.stored.size() <= 1);
    if (keeper.stored.empty()) return;
    const auto& [reply, name] = keeper.stored.front();
    check(reply.size() <= kLongestKeptReply && !name.empty() && boundedText(name) && engine.username() == name);

    auto later = std::make_shared<Keeper>();
    later->kept = reply;
    auto again = engineFor(later);
    check(again->isAuthorized());
    check(again->accessToken()->key() == token->key() && again->accessToken()->secret() == token->secret());
    OAMutableURLRequest signed_(*platform::URL::URLWithString("http://127.0.0.1/1/statuses/update.xml"),
                                again->consumer(), again->accessToken(), std::nullopt, nullptr, "nonce", "1");
    signed_.setHTTPMethod("POST");
    signed_.prepare();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::setLogToStderr(false);
    fuzz_support::setUpTemporaryHome("/tmp/varnex-twitter-token-fuzz-XXXXXX");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size == 0) return 0;
    const bool accessReply = bytes[0] & 1;
    OAServiceTicket ticket;
    ticket.didSucceed = !(bytes[0] & 2);
    platform::Data body(bytes + 1, bytes + size);

    auto keeper = std::make_shared<Keeper>();
    auto engine = engineFor(keeper);
    if (bytes[0] & 4) engine->setPin("4096123");
    if (accessReply) {
        engine->setAccessTokenWithData(ticket, body);
        checkAccessToken(*engine, *keeper);
    } else {
        engine->setRequestTokenWithData(ticket, body);
        checkRequestToken(*engine);
    }
    return 0;
}
