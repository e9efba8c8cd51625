/*
 * Slides the navigation controller's bar out of view upward and back over a one-second animation.
 * A flag makes repeated hide or show calls do nothing. hideNavigationBarView and
 * showNavigationBarView flip the flag and pass the bar's height to slideNavigationBar as a
 * negative or positive offset; toggleNavigationBarView picks one of them by the flag.
 */
#include "src/app/screens/master_controller.h"

#include "platform/ui/navigation_controller.h"
#include "platform/ui/view.h"

MasterController::MasterController(std::string nibName) : ViewController(std::move(nibName)) {}

void MasterController::slideNavigationBar(const char* animationID, double dy) {
    auto navigation = navigationController();
    if (!navigation) return;
    auto bar = navigation->navigationBar();
    platform::View::beginAnimationsContext(animationID, nullptr);
    platform::View::setAnimationDuration(1.0);
    // Starting from the current state lets a hide that interrupts a show, or the reverse, continue
    // from wherever the bar is.
    platform::View::setAnimationBeginsFromCurrentState(true);
    platform::Rect frame = bar->frame();
    frame.origin.y += dy;
    bar->setFrame(frame);
    platform::View::commitAnimations();
}

void MasterController::hideNavigationBarView() {
    if (isNavigationBarHidden_) return;
    // The flag flips even without a navigation controller. The slide then returns early, the bar
    // does not move, and the flag no longer matches the bar.
    isNavigationBarHidden_ = true;
    auto navigation = navigationController();
    slideNavigationBar("hideNavigationBarView", navigation ? -navigation->navigationBar()->frame().size.height : 0);
}

void MasterController::showNavigationBarView() {
    if (!isNavigationBarHidden_) return;
    isNavigationBarHidden_ = false;
    auto navigation = navigationController();
    slideNavigationBar("showNavigationBarView", navigation ? navigation->navigationBar()->frame().size.height : 0);
}

void MasterController::toggleNavigationBarView() {
    if (isNavigationBarHidden_)
        showNavigationBarView();
    else
        hideNavigationBarView();
}
