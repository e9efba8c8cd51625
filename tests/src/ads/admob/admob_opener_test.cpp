// The opener: reading a click dictionary, and the tracking requests `open` fires.
#include "src/ads/admob/admob_opener.h"

#include "src/formats/json_deserializer.h"
#include "tests/src/ads/admob/admob_banner_test.h"

namespace admob_test {
namespace {

class OpenerTest : public BannerTest {
protected:
    std::shared_ptr<AdMobOpener> openerFor(const std::string& json) {
        auto dictionary = CJSONDeserializer::deserializer()->deserializeAsDictionary(platform::dataFromString(json));
        EXPECT_TRUE(dictionary) << json;
        return AdMobOpener::initWithDictionaryPublisherDelegate(dictionary ? *dictionary : platform::Value(), wrapper);
    }
    std::vector<testsupport::HTTPServerRequest> tracking() const {
        std::vector<testsupport::HTTPServerRequest> found;
        for (auto& request : admob.server().requests())
            if (request.path.rfind("/click/", 0) == 0) found.push_back(request);
        return found;
    }
    std::shared_ptr<AdMobDelegateWrapper> wrapper = AdMobDelegateWrapper::create(host, {});
};

TEST_F(OpenerTest, TheClickDictionaryIsReadAsATable) {
    auto plain = openerFor(R"({"a":"url","u":"http://127.0.0.1:9/a","ua":["http://127.0.0.1:9/b",7,"http://127.0.0.1:9/c"]})");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->action(), kAdMobActionURL);
    EXPECT_EQ(plain->urlArray(), (std::vector<std::string>{"http://127.0.0.1:9/a", "http://127.0.0.1:9/b", "http://127.0.0.1:9/c"}));
    EXPECT_EQ(plain->allowedOrientations(), 2);
    EXPECT_FALSE(plain->prompt());
    EXPECT_FALSE(plain->transparentBackground());
    EXPECT_EQ(plain->modalPresentationStyle(), 0);
    EXPECT_EQ(plain->animation(), 2);

    auto full = openerFor(R"({"a":"screen","ua":["http://127.0.0.1:9/p"],"fss":[-5,300],"co":[-5,10],"cs":[320.7,416],)"
                          R"("or":"l","p":"1","mps":"f","t":0,"title":"Varnex","acquisition_url":"http://127.0.0.1:9/q",)"
                          R"("contact":{"n":"Desk"}})");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->action(), kAdMobActionScreen);
    EXPECT_EQ(full->formSheetModalSize(), (platform::Size{0, 300}));
    EXPECT_EQ(full->closeButtonOrigin(), (platform::Point{-5, 10}));
    EXPECT_EQ(full->contentSize(), (platform::Size{320, 416}));
    EXPECT_EQ(full->allowedOrientations(), 1);
    EXPECT_TRUE(full->prompt());
    EXPECT_EQ(full->modalPresentationStyle(), 2);
    EXPECT_TRUE(full->transparentBackground());
    EXPECT_EQ(full->title().value_or(""), "Varnex");
    EXPECT_EQ(full->acquisitionURL().value_or(""), "http://127.0.0.1:9/q");
    EXPECT_EQ(full->contactInfo()["n"].description(), "Desk");

    auto other = openerFor(R"({"a":"call","u":"tel://5551234","or":"p","p":"0","mps":"x","fss":[10]})");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->allowedOrientations(), 0);
    EXPECT_FALSE(other->prompt());
    EXPECT_EQ(other->modalPresentationStyle(), 0);
    EXPECT_EQ(other->formSheetModalSize(), (platform::Size{0, 0}));

    EXPECT_FALSE(openerFor(R"({"a":"URL","u":"http://127.0.0.1:9/a"})"));  // words are case-sensitive
    EXPECT_FALSE(openerFor(R"({"a":"url"})"));                               // neither "u" nor "ua"
    EXPECT_FALSE(openerFor(R"({"u":"http://127.0.0.1:9/a"})"));              // no action
}

TEST_F(OpenerTest, OpenFiresTheAccountingAndTheTrackingURLOnce) {
    auto withBody = openerFor(R"({"a":"contact","u":"http://127.0.0.1:9/a","au":")" + admob.urlFor("/click/au") +
                              R"(","tu":")" + admob.urlFor("/click/tu") + "\"}");
    ASSERT_TRUE(withBody);
    withBody->setAccountingURLPostBody(platform::dataFromString(R"({"interactions":[]})"));
    withBody->open();
    withBody->open();
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return tracking().size() >= 2; }, 10));
    settle();
    auto sent = tracking();
    ASSERT_EQ(sent.size(), 2u);
    // Both go out at once; the server may take them in either order.
    if (sent[0].path != "/click/au") std::swap(sent[0], sent[1]);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].path, "/click/au");
    EXPECT_EQ(sent[0].body, R"({"interactions":[]})");
    EXPECT_EQ(sent[0].header("Content-Type").value_or(""), "application/json");
    EXPECT_EQ(sent[1].method, "GET");
    EXPECT_EQ(sent[1].path, "/click/tu");

    auto withoutBody = openerFor(R"({"a":"contact","u":"http://127.0.0.1:9/a","au":")" + admob.urlFor("/click/au2") + "\"}");
    withoutBody->open();
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return tracking().size() >= 3; }, 10));
    EXPECT_EQ(tracking()[2].method, "GET");

    // Without a target nothing is fired, not even the tracking.
    auto empty = AdMobOpener::create();
    empty->setAccountingURL(admob.urlFor("/click/never"));
    empty->open();
    settle();
    EXPECT_EQ(tracking().size(), 3u);
}

}  // namespace
}  // namespace admob_test
