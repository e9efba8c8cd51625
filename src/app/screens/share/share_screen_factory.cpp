/*
 * Builds a ShareViewController from a ShareScreenRequest and, at launch, installs that builder in
 * ShareScreens for Twitter and Facebook.
 */
#include "src/app/screens/share/share_screen_factory.h"

#include "platform/ui/text_view.h"
#include "src/share/screen/share_view_controller.h"

namespace {

std::shared_ptr<platform::ViewController> makeShareScreen(const ShareScreenRequest& request) {
    std::shared_ptr<ShareViewController> screen;
    // Twitter uses only the title and url. Any other type is built as Facebook, with the key and
    // secret, no template id, the thumbnail, the description and the publish settings.
    if (request.serviceType == ShareServiceType::Twitter) {
        screen = ShareViewController::initWithServiceTypeTitleUrl(ShareViewController::kTwitterService, request.title,
                                                                   request.url);
    } else {
        screen = ShareViewController::initWithServiceTypeTitleUrlApiKeyApiSecretTemplateId(
            ShareViewController::kFacebookService, request.title, request.url, request.apiKey, request.apiSecret,
            std::nullopt);
        screen->setThumbnailURL(request.thumbnailURL);
        screen->setDescription(request.description);
        screen->setCorvaloPublish(request.isCorvaloPublish, request.corvaloSiteURL);
    }
    // The message text is emptied for both services.
    screen->messageView()->setText("");
    return screen;
}

}  // namespace

void installShareScreens() {
    // Until this runs, ShareScreens::available is false for every service, so shareSheetItems
    // offers no Twitter or Facebook item.
    ShareScreens::setFactory(makeShareScreen, {ShareServiceType::Twitter, ShareServiceType::Facebook});
}
