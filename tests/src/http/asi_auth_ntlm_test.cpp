// NTLM challenges end to end: the request's user, password and domain answer a loopback
// peer that runs the NTLMv2 handshake on one kept-alive connection and checks the proof.
#include <mutex>

#include "platform/foundation/base64.h"
#include "platform/net/ntlm.h"
#include "tests/src/http/asi_auth_test_support.h"

using testsupport::HTTPServerRequest;
using testsupport::HTTPServerResponse;
using testsupport::LoopbackHTTPServer;
namespace ntlm = platform::ntlm;

namespace {

const ntlm::Challenge8 kServerChallenge{0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};

std::string challengeMessage() {
    std::string info("\x02\0\x08\0C\0O\0R\0P\0\0\0\0\0", 16);  // the NetBIOS domain "CORP", then the end
    std::string m("NTLMSSP\0\x02\0\0\0", 12);
    m += std::string("\0\0\0\0\x30\0\0\0", 8);
    m += std::string("\x01\x02\x80\0", 4);  // unicode, NTLM, target info
    m += std::string(reinterpret_cast<const char*>(kServerChallenge.data()), 8);
    m += std::string(8, '\0');
    m += std::string{char(info.size()), 0, char(info.size()), 0, 0x30, 0, 0, 0};
    return m + info;
}

// The peer: a challenge for a request without NTLM, the server challenge for a negotiate
// message, and "welcome" for an authenticate message on the negotiating connection whose
// NTLMv2 proof matches the password.
class NTLMPeer {
public:
    NTLMPeer(std::string user, std::string domain, std::string password)
        : credentials_{std::move(user), std::move(domain), std::move(password)} {}

    HTTPServerResponse answer(const HTTPServerRequest& request) {
        std::lock_guard lock(mutex_);
        auto challenge = HTTPServerResponse::text(401, "").header("WWW-Authenticate", "NTLM");
        auto authorization = request.header("Authorization").value_or("");
        if (authorization.rfind("NTLM ", 0) != 0) return challenge;
        auto message = platform::base64Decode(authorization.substr(5));
        if (!message || message->size() < 12) return challenge;
        std::string bytes = platform::stringFromData(*message);
        if (bytes[8] == 1) {
            negotiatedOn_ = request.connection;
            return HTTPServerResponse::text(401, "").header(
                "WWW-Authenticate", "NTLM " + platform::base64Encode(std::string_view(challengeMessage())));
        }
        auto fields = ntlm::parseAuthenticateMessage(bytes);
        if (!fields || request.connection != negotiatedOn_ || fields->ntResponse.size() <= 16) return challenge;
        std::string blob = fields->ntResponse.substr(16);
        ntlm::Credentials claimed{fields->user, fields->domain, credentials_.password};
        bool proven = fields->user == credentials_.user && fields->domain == credentials_.domain &&
                      ntlm::ntProof(ntlm::responseKeyV2(claimed), kServerChallenge, blob) == fields->ntResponse.substr(0, 16);
        return proven ? HTTPServerResponse::text(200, "welcome") : challenge;
    }

private:
    std::mutex mutex_;
    ntlm::Credentials credentials_;
    std::size_t negotiatedOn_ = SIZE_MAX;
};

class ASIAuthNTLM : public asitest::ASITest {
protected:
    ASIAuthNTLM() {
        server.route("/ntlm", [this](const HTTPServerRequest& r) { return peer.answer(r); });
    }
    std::shared_ptr<ASIHTTPRequest> request(const std::string& password) {
        auto r = ASIHTTPRequest::requestWithURL(asitest::url(server.url("/ntlm")));
        r->setUsername("reader");
        r->setPassword(password);
        r->setDomain("CORP");
        return r;
    }

    NTLMPeer peer{"reader", "CORP", "secret"};
    LoopbackHTTPServer server;
};

TEST_F(ASIAuthNTLM, TheRequestsCredentialsAndDomainPassTheHandshake) {
    auto r = request("secret");
    r->startSynchronous();
    ASSERT_FALSE(r->error().isSet()) << r->error().description();
    EXPECT_EQ(r->responseString(), "welcome");
    EXPECT_EQ(r->authenticationScheme(), "NTLM");
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_FALSE(requests[0].header("Authorization"));
    EXPECT_EQ(requests[1].connection, requests[2].connection);
}

// Two rounds of the same credentials are the most: the refusal of the second fails the
// request without asking anyone.
TEST_F(ASIAuthNTLM, AWrongPasswordFailsAfterTheHandshake) {
    auto delegate = std::make_shared<asitest::AnsweringDelegate>();
    delegate->answers.push_back({"reader", "secret"});
    auto r = request("wrong");
    r->setDelegate(delegate);
    r->startSynchronous();
    EXPECT_EQ(r->error().code, asi_error::kAuthentication);
    EXPECT_EQ(r->error().localizedDescription(), "Authentication needed");
    EXPECT_EQ(delegate->asked, 0);
    EXPECT_EQ(server.requestCount(), 3u);
}

}  // namespace
