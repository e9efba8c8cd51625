// The web landing pages' tests' ground: the landing-page fixture with the AdMob server
// serving a landing page, a second page and the canvas page, and drivers that make a
// click's opener, wait for a page's load and find the page an opener showed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/image.h"
#include "src/ads/admob/admob_browser_controller.h"
#include "src/ads/admob/admob_canvas_controller.h"
#include "src/ads/admob/admob_image_cache.h"
#include "src/ads/admob/admob_opener.h"
#include "src/ads/admob/admob_web_view_controller.h"
#include "src/formats/json_deserializer.h"
#include "tests/src/ads/admob/admob_landing_page_test.h"

namespace admob_test {

using Events = std::vector<std::string>;

inline constexpr const char* kLandingPage =
    "<html><head><title>Varnex Offer</title></head><body><a href=\"/second.html\">more</a></body></html>";
inline constexpr const char* kSecondPage = "<html><head><title>Second Page</title></head><body>two</body></html>";
// The canvas contract: the page defines `admob` and `cb`; cb writes what it got into the page.
inline constexpr const char* kCanvasPage =
    "<html><head><title>Canvas</title><script>var admob = {onEvent: function(name, arg) {}};"
    "function cb(url, title) { document.getElementById('got').innerHTML = url + '|' + title; }"
    "</script></head><body><div id=\"got\"></div></body></html>";

class WebPagesTest : public LandingPageTest {
protected:
    WebPagesTest() {
        serve("/landing.html", kLandingPage);
        serve("/second.html", kSecondPage);
        serve("/static/iphone/canvas.html", kCanvasPage);
        AdMobImageCache::sharedCache()->storeImageWithName(
            platform::Image::imageWithData(platform::dataFromString(testsupport::AdMobServer::iconPNG())), "close");
    }
    void serve(const std::string& path, const std::string& html) {
        admob.server().route(path, testsupport::HTTPServerResponse::text(200, html, "text/html"));
    }
    // The opener of a click on `banner`, from the click dictionary `json`.
    std::shared_ptr<AdMobOpener> openerFor(const std::shared_ptr<AdMobView>& banner, const std::string& json) {
        auto dictionary = CJSONDeserializer::deserializer()->deserializeAsDictionary(platform::dataFromString(json));
        EXPECT_TRUE(dictionary) << json;
        auto opener = AdMobOpener::initWithDictionaryPublisherDelegate(dictionary ? *dictionary : platform::Value(),
                                                                       wrapperOf(banner));
        if (opener) opener->setOpenAnimationFromAd(2, banner);
        return opener;
    }
    std::string page(const std::string& path) const { return admob.urlFor(path); }
    static bool waitForLoad(AdMobWebView& web) {
        return platform::RunLoop::main().runUntil([&] { return !web.isLoading() && web.request(); }, 10);
    }
    template <class Page>
    std::shared_ptr<Page> onlyPage(const AdMobOpener& opener) {
        EXPECT_EQ(opener.controllers().size(), 1u);
        return opener.controllers().empty() ? nullptr : std::dynamic_pointer_cast<Page>(opener.controllers().front());
    }
};

}  // namespace admob_test
