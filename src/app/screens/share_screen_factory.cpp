/*
 * Builds share screens for the ShareScreens registry. Only a Twitter request gets a screen: a
 * ShareViewController with its message text emptied. Any other service yields null.
 */
#include "src/app/screens/share_screen_factory.h"

#include "platform/ui/text_view.h"
#include "src/share/screen/share_view_controller.h"

namespace {

std::shared_ptr<platform::ViewController> makeShareScreen(const ShareScreenRequest& request) {
    if (request.serviceType != ShareServiceType::Twitter) return nullptr;
    auto screen =
        ShareViewController::initWithServiceTypeTitleUrl(ShareViewController::kTwitterService, request.title, request.url);
    screen->messageView()->setText("");
    return screen;
}

}  // namespace

void installShareScreens() { ShareScreens::setFactory(makeShareScreen, {ShareServiceType::Twitter}); }
