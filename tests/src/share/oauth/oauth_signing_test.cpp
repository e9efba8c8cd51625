// Signing: HMAC-SHA1 and the OAuth Core 1.0 worked example as known answers, the
// signature base string's rules, and the parameters a request carries.
#include <gmock/gmock.h>

#include "platform/foundation/clock.h"
#include "platform/foundation/hex.h"
#include "platform/foundation/strings.h"
#include "platform/foundation/url_escape.h"
#include "src/share/oauth/hmac_sha1.h"
#include "src/share/oauth/oa_mutable_url_request.h"
#include "tests/support/python_script_output.h"
#include "tests/support/temp_home.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Dereferences the parsed URL, so every address passed here must parse.
platform::URL url(const std::string& text) { return *platform::URL::URLWithString(text); }

// Fixed consumer "ck"/"cs", nonce "N" and timestamp "T" make base strings predictable. The default
// token is empty, and a null provider yields HMAC-SHA1, as the base strings below show.
std::shared_ptr<OAMutableURLRequest> requestFor(const std::string& address, OAToken token = {},
                                                std::shared_ptr<OASignatureProviding> provider = nullptr) {
    return std::make_shared<OAMutableURLRequest>(url(address), std::make_shared<OAConsumer>("ck", "cs"),
                                                 std::make_shared<OAToken>(token), std::nullopt, provider, "N", "T");
}

// What an independent RFC 5849 signer (tests/support/oauth_rfc5849_signer.py, on Debian's
// python3-oauthlib) computes for a prepared request, from what would go on the wire.
struct IndependentSignature {
    std::string baseString, signature;
};

// Feeds six newline-ended lines to the helper script: method, full URL, body, Authorization header
// (empty if absent), consumer secret and token secret. The script's first two output lines are
// taken as base string and signature, and fewer than two lines gives nullopt.
std::optional<IndependentSignature> signIndependently(const OAMutableURLRequest& request, const std::string& tokenSecret) {
    std::string fields = request.httpMethod() + "\n" + request.url().absoluteString() + "\n" +
                         platform::stringFromData(request.httpBody()) + "\n" +
                         request.valueForHTTPHeaderField("Authorization").value_or("") + "\n" +
                         request.consumer()->secret() + "\n" + tokenSecret + "\n";
    auto lines = platform::split(pythonScriptOutput("oauth_rfc5849_signer.py", platform::dataFromString(fields)), "\n");
    if (lines.size() < 2) return std::nullopt;
    return IndependentSignature{lines[0], lines[1]};
}

// Known-answer cases for hmac_sha1, whose arguments are data, data length, key, key length and a
// 20-byte output. The 80-byte keys exceed the 64-byte SHA-1 block, so the key is hashed first.
TEST(HMACSHA1Test, RFC2202Cases) {
    struct Case {
        std::string key, data;
        const char* digest;
    } cases[] = {
        {std::string(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
        {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {std::string(20, '\xaa'), std::string(50, '\xdd'), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        {platform::stringFromData(*platform::dataFromHexString("0102030405060708090a0b0c0d0e0f10111213141516171819")),
         std::string(50, '\xcd'), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
        {std::string(20, '\x0c'), "Test With Truncation", "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
         "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
    };
    for (const Case& c : cases) {
        std::uint8_t digest[20];
        hmac_sha1(reinterpret_cast<const std::uint8_t*>(c.data.data()), c.data.size(),
                  reinterpret_cast<const std::uint8_t*>(c.key.data()), c.key.size(), digest);
        // The expected digests are lowercase hex, which is what hexString must produce.
        EXPECT_EQ(platform::hexString(platform::Data(digest, digest + 20)), c.digest) << c.data;
    }
}

// The query pairs file and size merge with the oauth pairs in sorted order. The base string's URL
// drops the query. The realm appears escaped only in the header, as its first clause. In the
// header the base64 signature is escaped: "+" becomes %2B, "/" becomes %2F, "=" becomes %3D.
TEST(OAuthSigningTest, WorkedExampleOfTheProtocolText) {
    OAMutableURLRequest request(url("http://photos.example.net/photos?file=vacation.jpg&size=original"),
                                std::make_shared<OAConsumer>("dpf43f3p2l4k3l03", "kd94hf93k423kf44"),
                                std::make_shared<OAToken>("nnpp935s01sl7vtp", "pfkkdhi9sl3r4s00"),
                                std::string("http://photos.example.net/"), nullptr, "kllo9940pd9333jh", "1191242096");
    EXPECT_EQ(request._signatureBaseString(),
              "GET&http%3A%2F%2Fphotos.example.net%2Fphotos&file%3Dvacation.jpg%26oauth_consumer_key%3Ddpf43f3p2l4k3l03"
              "%26oauth_nonce%3Dkllo9940pd9333jh%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D1191242096"
              "%26oauth_token%3Dnnpp935s01sl7vtp%26oauth_version%3D1.0%26size%3Doriginal");
    request.prepare();
    EXPECT_EQ(request.signature(), "tR3+Ty81lMeYAr/Fid0kMTYa/WM=");
    EXPECT_EQ(request.valueForHTTPHeaderField("Authorization"),
              "OAuth realm=\"http%3A%2F%2Fphotos.example.net%2F\", oauth_consumer_key=\"dpf43f3p2l4k3l03\", "
              "oauth_token=\"nnpp935s01sl7vtp\", oauth_signature_method=\"HMAC-SHA1\", "
              "oauth_signature=\"tR3%2BTy81lMeYAr%2FFid0kMTYa%2FWM%3D\", oauth_timestamp=\"1191242096\", "
              "oauth_nonce=\"kllo9940pd9333jh\", oauth_version=\"1.0\"");

    // The request-token step of the same example, in PLAINTEXT without a token.
    OAMutableURLRequest tokenRequest(url("https://photos.example.net/request_token"),
                                     std::make_shared<OAConsumer>("dpf43f3p2l4k3l03", "kd94hf93k423kf44"), nullptr,
                                     std::nullopt, std::make_shared<OAPlaintextSignatureProvider>(), "hsu94j3884jdopsl",
                                     "1191242090");
    // PLAINTEXT with no token signs as the consumer secret, then "&", then an empty token secret.
    tokenRequest.prepare();
    EXPECT_EQ(tokenRequest.signature(), "kd94hf93k423kf44&");
}

TEST(OAuthSigningTest, BaseStringAndHeaderRules) {
    // Query pairs sort in among the oauth pairs, whole strings in byte order.
    EXPECT_THAT(requestFor("http://h/p?b=2&a=1")->_signatureBaseString(),
                ::testing::EndsWith("&a%3D1%26b%3D2%26oauth_consumer_key%3Dck%26oauth_nonce%3DN"
                                    "%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3DT%26oauth_version%3D1.0"));
    // Whole "name=value" strings are compared, so "a1=x" sorts before "a=y" because '1' (0x31) is
    // below '=' (0x3D).
    std::string digitFirst = requestFor("http://h/p?a=y&a1=x")->_signatureBaseString();
    EXPECT_LT(digitFirst.find("a1%3Dx"), digitFirst.find("a%3Dy"));

    // No token key: no oauth_token anywhere.
    auto anonymous = requestFor("http://h/p");
    // With an empty token key, oauth_token appears in neither the base string nor the header.
    anonymous->prepare();
    EXPECT_THAT(anonymous->_signatureBaseString(), Not(HasSubstr("oauth_token")));
    EXPECT_THAT(*anonymous->valueForHTTPHeaderField("Authorization"), Not(HasSubstr("oauth_token")));

    // A verifier: the pair in the base string and the clause at the header's end.
    OAToken verified("tk", "ts");
    // A pin becomes oauth_verifier. It sorts right after oauth_token in the base string and is
    // appended after oauth_version in the header.
    verified.setPin("1234567");
    auto withPin = requestFor("http://h/p", verified);
    withPin->prepare();
    EXPECT_THAT(withPin->_signatureBaseString(), HasSubstr("oauth_token%3Dtk%26oauth_verifier%3D1234567"));
    EXPECT_THAT(*withPin->valueForHTTPHeaderField("Authorization"),
                ::testing::EndsWith("oauth_version=\"1.0\", oauth_verifier=\"1234567\""));
    // A verifier that is not a plain PIN cannot break out of its quoted clause.
    verified.setPin("1\", oauth_token=\"x");
    auto hostile = requestFor("http://h/p", verified);
    // The quote, comma and space of the pin are percent-escaped, so the clause still ends at its
    // own closing quote.
    hostile->prepare();
    EXPECT_THAT(*hostile->valueForHTTPHeaderField("Authorization"),
                ::testing::EndsWith("oauth_verifier=\"1%22%2C%20oauth_token%3D%22x\""));

    // PLAINTEXT with an empty token secret: the encoded consumer secret and "&".
    auto plain = std::make_shared<OAMutableURLRequest>(url("http://h/p"), std::make_shared<OAConsumer>("ck", "c s"),
                                                       nullptr, std::nullopt,
                                                       std::make_shared<OAPlaintextSignatureProvider>(), "N", "T");
    // "c s" escapes to "c%20s" before the "&" is appended.
    plain->prepare();
    EXPECT_EQ(plain->signature(), "c%20s&");
}

// Text holding "&", "=", "+", "%" or "/" (and values that look escaped already) in any
// pair, the oauth ones included, and in the secrets is signed as a service provider checks
// it: each pair escaped once on the wire and once more in the base string, and the key
// made of the escaped secrets.
TEST(OAuthSigningTest, SignaturesMatchAnIndependentRFC5849Signer) {
    // This test is no fixture test, so it sets up its own scratch home for its lifetime.
    platform::testing::TempHome home;
    // Key, secret and pin full of reserved characters, shared by the last two cases.
    OAToken reserved("t=k&%26+/", "t%26s&=+/");
    reserved.setPin("p&=+%/1");
    struct Case {
        const char* method;
        const char* url;
        std::vector<OARequestParameter> parameters;
        OAConsumer consumer;
        OAToken token;
        const char *nonce, *timestamp;
    } cases[] = {
        {"POST", "http://api.example.com/statuses/update.xml", {{"status", "Fish & chips = 100% yes"}},
         OAConsumer("ck", "cs"), OAToken("tk", "ts"), "N", "1300000000"},
        // The parameters of RFC 5849's own example (section 3.4.1.1), in a form body.
        {"POST", "http://example.com/request",
         {{"b5", "=%3D"}, {"a3", "a"}, {"c@", ""}, {"a2", "r b"}, {"c2", ""}, {"a3", "2 q"}},
         OAConsumer("9djdj82h48djs9d2", "j49sk3j29djd"), OAToken("kkk9d7dh3k39sjv7", "dh893hdasih9"), "7d8f3e4a",
         "137131201"},
        {"GET", "http://h.example/search", {{"q", "#tag & a%26b"}, {"page", "2"}}, OAConsumer("ck", "c&s"),
         OAToken("tk", "t=s"), "N", "1300000000"},
        {"GET", "http://h.example/a%2Fb/search", {{"q&=+%/", "v&=+%26/"}, {"b", "%2F"}}, OAConsumer("ck=1&2+%/", "c%2F&=+/"),
         reserved, "n&=+%/", "1300000000&=+%/"},
        {"POST", "http://h.example/update", {{"s&=+%/", "v&=+%26/"}}, OAConsumer("ck=1&2+%/", "c%2F&=+/"), reserved,
         "n&=+%/", "1300000000&=+%/"},
    };
    // setParameters puts the pairs into the query for GET and into the body for POST. After
    // prepare, the request is compared with what the script computes from the same wire data.
    for (const Case& c : cases) {
        auto request = std::make_shared<OAMutableURLRequest>(url(c.url), std::make_shared<OAConsumer>(c.consumer),
                                                             std::make_shared<OAToken>(c.token), std::nullopt, nullptr,
                                                             c.nonce, c.timestamp);
        request->setHTTPMethod(c.method);
        request->setParameters(c.parameters);
        request->prepare();
        auto independent = signIndependently(*request, c.token.secret());
        ASSERT_TRUE(independent) << "the independent signer gave no answer for " << c.url;
        EXPECT_EQ(request->_signatureBaseString(), independent->baseString) << c.url;
        EXPECT_EQ(request->signature(), independent->signature) << c.url;
    }
}

TEST(OAuthSigningTest, TimestampIsTheWholeCountOfSecondsAndNoncesDiffer) {
    // The clock is set past the 32-bit range with half a second. The timestamp keeps only whole
    // seconds: 4102444800.5 gives "4102444800".
    platform::testing::ManualClock clock(4102444800.5);  // 2100-01-01, past 32 bits
    auto consumer = std::make_shared<OAConsumer>("ck", "cs");
    OAMutableURLRequest first(url("http://h/p"), consumer, nullptr, std::nullopt, nullptr);
    OAMutableURLRequest second(url("http://h/p"), consumer, nullptr, std::nullopt, nullptr);
    EXPECT_EQ(first.timestamp(), "4102444800");
    // Two requests built at the same instant must still get different nonces.
    EXPECT_NE(first.nonce(), second.nonce());
    // Preparing again signs the same way.
    first.prepare();
    std::string header = *first.valueForHTTPHeaderField("Authorization");
    // Nonce and timestamp are fixed when the request is built, so a second prepare yields the same
    // header with no pairs doubled.
    first.prepare();
    EXPECT_EQ(first.valueForHTTPHeaderField("Authorization"), header);
}

// Every byte other than letters, digits and "-._~" is escaped with uppercase hex, including each
// byte of a UTF-8 sequence. A well-formed escape already present, such as %20, is kept, while a
// stray "%" becomes %25.
TEST(OAuthSigningTest, URLEncodedStringEscapesOnce) {
    struct Case {
        const char* text;
        const char* encoded;
    } cases[] = {
        {"a%20b c", "a%20b%20c"},
        {"http://h/p?q=1&r=[2]", "http%3A%2F%2Fh%2Fp%3Fq%3D1%26r%3D%5B2%5D"},
        {"-._~", "-._~"},
        {"\xc3\xa9!*'()", "%C3%A9%21%2A%27%28%29"},
        {"100%", "100%25"},  // a stray percent sign is escaped as it stands
    };
    for (const Case& c : cases) EXPECT_EQ(OAMutableURLRequest::URLEncodedString(c.text), c.encoded) << c.text;
    EXPECT_EQ(OAMutableURLRequest::URLStringWithoutQueryFromURL(url("http://h/p?x=1?y")), "http://h/p");
}

TEST(OAuthParametersTest, ReadBackFromTheQueryOrTheBody) {
    // For GET, setParameters replaces the existing query ("old=1" is gone) with escaped pairs.
    // parameters() reads them back still escaped, as "a%20b".
    auto get = requestFor("http://h/p?old=1");
    get->setParameters({{"q", "a b"}, {"n", "1"}});
    EXPECT_EQ(get->url().absoluteString(), "http://h/p?q=a%20b&n=1");
    auto parameters = get->parameters();
    ASSERT_TRUE(parameters);
    EXPECT_EQ(*parameters, (std::vector<OARequestParameter>{{"q", "a%20b"}, {"n", "1"}}));

    auto post = requestFor("http://h/p");
    post->setHTTPMethod("POST");
    // A POST with no body yet has no parameters to read.
    EXPECT_FALSE(post->parameters());
    post->setParameters({{"status", "hi"}, {"x", "\xc3\xa9"}});
    EXPECT_EQ(platform::stringFromData(post->httpBody()), "status=hi&x=%C3%A9");
    EXPECT_EQ(post->valueForHTTPHeaderField("Content-Type"), "application/x-www-form-urlencoded");
    // "status=hi&x=%C3%A9" is 9 + 1 + 8 = 18 bytes, which must match the Content-Length set with
    // the form body.
    EXPECT_EQ(post->valueForHTTPHeaderField("Content-Length"), "18");
    EXPECT_EQ(post->parameters()->at(1), OARequestParameter("x", "%C3%A9"));

    // Pieces without "=", with a second "=", or empty.
    post->setHTTPBody(platform::dataFromString("flag&a=1=2&&b="));
    // "flag" becomes a name with an empty value. "a=1=2" keeps only "1", dropping everything after
    // the second "=". The empty piece between "&&" becomes an empty pair, and "b=" gets an empty
    // value.
    EXPECT_EQ(*post->parameters(), (std::vector<OARequestParameter>{{"flag", ""}, {"a", "1"}, {"", ""}, {"b", ""}}));
}

// The text given is the text read back (unescaped), none of it cut or split into more
// pairs, in a query and in a form body.
TEST(OAuthParametersTest, EveryValueSetReadsBackUnchanged) {
    // Values full of separators and escape-like text, plus the name "x&y=z", are each set in query
    // and body. A count of exactly 2 shows nothing split into extra pairs, and unescaping must
    // give back the text set.
    const char* values[] = {"a&b", "1+1=2", "#tag", "100%", "\xc3\xa9", "a%26b", "a=b&c=d?e#f", ""};
    for (const char* method : {"GET", "POST"}) {
        for (const char* value : values) {
            auto request = requestFor("http://h/p");
            request->setHTTPMethod(method);
            request->setParameters({{"status", value}, {"x&y=z", "1"}});
            auto parameters = request->parameters();
            ASSERT_TRUE(parameters) << method << " " << value;
            ASSERT_EQ(parameters->size(), 2u) << method << " " << value;
            auto unescaped = [](const std::string& text) {
                return platform::stringByReplacingPercentEscapesUsingEncoding(text, platform::StringEncoding::UTF8);
            };
            EXPECT_EQ(unescaped(parameters->at(0).name()), "status") << method << " " << value;
            EXPECT_EQ(unescaped(parameters->at(0).value()), value) << method << " " << value;
            EXPECT_EQ(unescaped(parameters->at(1).name()), "x&y=z") << method << " " << value;
            EXPECT_EQ(unescaped(parameters->at(1).value()), "1") << method << " " << value;
        }
    }
}

// Pairs may come in any order, and unknown names are ignored. oauth_verifier becomes the pin, and
// a name with no "=" leaves its field empty. Unlike request parameters, "oauth_token=a=b" keeps
// everything after the first "=", so the key is "a=b".
TEST(OAuthTokenTest, FromReplyBodies) {
    struct Case {
        const char* body;
        const char *key, *secret, *pin;
    } cases[] = {
        {"oauth_token=k&oauth_token_secret=s", "k", "s", ""},
        {"oauth_token_secret=s&user_id=7&oauth_token=k&oauth_verifier=v&screen_name=x", "k", "s", "v"},
        {"oauth_token&oauth_token_secret=s", "", "s", ""},  // a name without a value changes nothing
        {"", "", "", ""},
        {"oauth_token=a=b", "a=b", "", ""},
    };
    for (const Case& c : cases) {
        OAToken token = OAToken::initWithHTTPResponseBody(c.body);
        EXPECT_EQ(token.key(), c.key) << c.body;
        EXPECT_EQ(token.secret(), c.secret) << c.body;
        EXPECT_EQ(token.pin(), c.pin) << c.body;
    }
}

}  // namespace
