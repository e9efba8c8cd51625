/*
 * One shared controller wraps the platform movie player and plays feed links inside a view the
 * caller gives. playVideoWithLinkVideoView checks Wi-Fi, offering the browser through an alert
 * when it is missing. Otherwise it attaches the player's view, notes whether that view covers the
 * screen and registers for the player's finish notification. myMovieFinishedCallback unregisters
 * and takes a full-screen view away. The alert's button handler opens the kept link only when it
 * is a web page address.
 */
#include "src/app/screens/movie_player_controller.h"

#include <algorithm>

#include "platform/foundation/bundle.h"
#include "platform/foundation/format.h"
#include "platform/foundation/log.h"
#include "platform/foundation/singletons.h"
#include "platform/foundation/strings.h"
#include "platform/ui/application.h"
#include "platform/ui/screen.h"
#include "src/app/screens/entry/content_link.h"
#include "src/app/services/network_check.h"

namespace {

// A container that takes the whole application frame (in either orientation), as the
// video rows and entry pages give, rather than a player strip.
bool coversTheScreen(const platform::View& container) {
    // Converting to a null view measures the container in window coordinates, as it stands on
    // screen.
    platform::Size size = container.convertRectToView(container.bounds(), nullptr).size;
    platform::Size screen = platform::Screen::applicationFrame().size;
    // Shorter is compared with shorter and longer with longer, so orientation does not matter: 480
    // by 320 against a 320 by 460 frame gives 320 >= 320 and 480 >= 460, true.
    return std::min(size.width, size.height) >= std::min(screen.width, screen.height) &&
           std::max(size.width, size.height) >= std::max(screen.width, screen.height);
}

}  // namespace

std::shared_ptr<MoviePlayerController> MoviePlayerController::getMoviePlayer() {
    return platform::Singletons::instance<MoviePlayerController>([] { return std::make_shared<MoviePlayerController>(); });
}

MoviePlayerController::MoviePlayerController() : moviePlayer_(std::make_shared<platform::MoviePlayerController>()) {
    moviePlayer_->setControlStyle(platform::MovieControlStyle::Fullscreen);
    moviePlayer_->setScalingMode(platform::MovieScalingMode::AspectFit);
    auto view = moviePlayer_->view();
    view->setAutoresizingMask(platform::ViewAutoresizing::FlexibleWidth | platform::ViewAutoresizing::FlexibleHeight);
    view->setAutoresizesSubviews(true);
}

MoviePlayerController::~MoviePlayerController() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

bool MoviePlayerController::isPlayingOrPaused() const {
    auto state = moviePlayer_->playbackState();
    return state == platform::MoviePlaybackState::Playing || state == platform::MoviePlaybackState::Paused;
}

void MoviePlayerController::playVideoWithLinkVideoView(const std::shared_ptr<Link>& link,
                                                       const std::shared_ptr<platform::View>& videoView) {
    // The link is kept before any check so the Wi-Fi alert's handler can still open it; a null
    // link clears it and nothing plays.
    link_ = link;
    if (!link) return;
    // Live streams play on any network; other media need Wi-Fi.
    if (!link->isHttpLiveStreaming() && !NetworkCheck::hasWiFi()) {
        std::string name = platform::Bundle::mainBundle()->objectForInfoDictionaryKey(platform::kCFBundleNameKey).stringValue();
        auto alert = std::make_shared<platform::AlertView>(
            platform::format("This Media File Requires WiFi to Play Within %@", name),
            "Would you like to play this media file in the Safari app instead?", weak_from_this(), std::string("OK"),
            std::vector<std::string>{"Cancel"});
        alert->show();
        return;
    }
    // A missing href, or one that does not parse as a URL after trimming, leaves url empty, and
    // nothing plays.
    auto url = link->href() ? platform::URL::URLWithString(platform::trimWhitespaceAndNewlines(*link->href())) : std::nullopt;
    if (!url) {
        VNX_LOG("the media link has no usable address: %@", link->description());
        return;
    }
    auto view = moviePlayer_->view();
    // The view may have been left hidden by earlier use; it is shown again on every play.
    view->setHidden(false);
    moviePlayer_->setContentURL(*url);
    if (videoView) {
        view->setFrame(videoView->bounds());
        videoView->addSubview(view);
    }
    // Without a container the player's view is not attached, and it is not treated as full screen.
    fullScreen_ = videoView && coversTheScreen(*videoView);
    auto& center = platform::NotificationCenter::defaultCenter();
    // Any earlier registration is dropped first, so repeated plays do not stack finish handlers.
    center.removeObserver(this, platform::kMoviePlayerPlaybackDidFinishNotification);
    std::weak_ptr<MoviePlayerController> weak = weak_from_this();
    center.addObserver(shared_from_this(), platform::kMoviePlayerPlaybackDidFinishNotification, moviePlayer_.get(),
                       [weak](const platform::Notification& n) {
                           // The block itself captures only a weak reference to the controller.
                           if (auto self = weak.lock()) self->myMovieFinishedCallback(n);
                       });
    moviePlayer_->play();
}

void MoviePlayerController::myMovieFinishedCallback(const platform::Notification& notification) {
    // Unregistering here means each play handles at most one finish notification.
    platform::NotificationCenter::defaultCenter().removeObserver(this, platform::kMoviePlayerPlaybackDidFinishNotification);
    // A full-screen movie that ended (at its end, by Done, or in error) gives the screen
    // back: left there, its stopped view would cover the tabs and take every touch. A strip
    // keeps its stopped player, as a list or page shows it.
    if (fullScreen_) moviePlayer_->view()->removeFromSuperview();
    fullScreen_ = false;
}

void MoviePlayerController::alertViewClickedButtonAtIndex(platform::AlertView& alertView, long buttonIndex) {
    // Only button 0 ("OK") acts, and only while the kept link still has an address.
    if (buttonIndex != 0 || !link_ || !link_->href()) return;
    // The link came from a feed: only a web address goes to the system browser.
    if (classifyContentLink(*link_->href()) != ContentLinkKind::WebPage) {
        VNX_LOG("not a web address, not opened: %@", *link_->href());
        return;
    }
    platform::Application::sharedApplication()->openURLFromOwnControl(platform::trimWhitespaceAndNewlines(*link_->href()));
}
