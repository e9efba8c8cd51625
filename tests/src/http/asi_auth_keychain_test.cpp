// Permanent ("keychain") credentials: saved when a request applies them with keychain
// persistence on, found again after a relaunch when no one else has any, kept encrypted in
// the keychain's private file and never written to the log.
#include <sys/stat.h>

#include "platform/device/keychain.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/log.h"
#include "tests/src/http/asi_auth_test_support.h"

using asitest::AnsweringDelegate;
using testsupport::LoopbackHTTPServer;

namespace {

class ASIAuthKeychain : public asitest::ASITest {
protected:
    ASIAuthKeychain() { server.route("/private", asitest::basicProtected("reader", "s3cr3t-Pa55")); }
    std::shared_ptr<ASIHTTPRequest> request() {
        auto r = ASIHTTPRequest::requestWithURL(asitest::url(server.url("/private")));
        r->setUseKeychainPersistence(true);
        return r;
    }
    LoopbackHTTPServer server;
};

TEST_F(ASIAuthKeychain, SavedCredentialsAnswerAfterARelaunchAndStayEncrypted) {
    platform::testing::LogCapture log;
    auto first = request();
    first->setUsername("reader");
    first->setPassword("s3cr3t-Pa55");
    first->setShouldPresentCredentialsBeforeChallenge(false);
    first->startSynchronous();
    ASSERT_EQ(first->responseString(), "welcome");

    auto saved = ASIHTTPRequest::savedCredentialsForHostPortProtocolRealm("127.0.0.1", server.port(), "http", "Feeds");
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->user, "reader");

    home.relaunch();  // the session is gone; the keychain is not
    auto delegate = std::make_shared<AnsweringDelegate>();
    auto later = request();
    later->setDelegate(delegate);
    later->startSynchronous();
    EXPECT_EQ(later->responseString(), "welcome");
    EXPECT_EQ(delegate->asked, 0);

    // Kept by the keychain itself, not only by this process.
    auto keychain = platform::Keychain::defaultKeychain();
    platform::KeychainItem item;
    ASSERT_EQ(keychain->copyMatching(platform::Value::dictionary({{platform::kKeychainAttrService, "URLCredentialStorage"}}),
                                     &item),
              platform::kKeychainSuccess);
    EXPECT_EQ(platform::stringFromData(item.data), "s3cr3t-Pa55");
    auto file = platform::readFile(keychain->databasePath());
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(std::string(file->begin(), file->end()).find("s3cr3t-Pa55"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat(keychain->databasePath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(log.contains("s3cr3t-Pa55"));
    EXPECT_FALSE(log.contains("czNjcjN0LVBhNTU"));  // nor its Base64

    ASIHTTPRequest::removeCredentialsForHostPortProtocolRealm("127.0.0.1", server.port(), "http", "Feeds");
    home.relaunch();
    EXPECT_FALSE(ASIHTTPRequest::savedCredentialsForHostPortProtocolRealm("127.0.0.1", server.port(), "http", "Feeds"));
}

TEST_F(ASIAuthKeychain, WithoutKeychainPersistenceNothingIsSaved) {
    auto r = ASIHTTPRequest::requestWithURL(asitest::url(server.url("/private")));
    r->setUsername("reader");
    r->setPassword("s3cr3t-Pa55");
    r->setShouldPresentCredentialsBeforeChallenge(false);
    r->startSynchronous();
    ASSERT_EQ(r->responseString(), "welcome");
    EXPECT_FALSE(ASIHTTPRequest::savedCredentialsForHostPortProtocolRealm("127.0.0.1", server.port(), "http", "Feeds"));
}

TEST_F(ASIAuthKeychain, ProxyCredentialsAreFiledByProxy) {
    ASIHTTPRequest::saveCredentialsForProxyPortRealm({"proxy", "pass"}, "127.0.0.1", 3128, "loopback proxy");
    home.relaunch();
    auto saved = ASIHTTPRequest::savedCredentialsForProxyPortProtocolRealm("127.0.0.1", 3128, "http", "loopback proxy");
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->password, "pass");
    EXPECT_FALSE(ASIHTTPRequest::savedCredentialsForHostPortProtocolRealm("127.0.0.1", 3128, "http", "loopback proxy"));
    ASIHTTPRequest::removeCredentialsForProxyPortRealm("127.0.0.1", 3128, "loopback proxy");
    EXPECT_FALSE(ASIHTTPRequest::savedCredentialsForProxyPortProtocolRealm("127.0.0.1", 3128, "http", "loopback proxy"));
}

}  // namespace
