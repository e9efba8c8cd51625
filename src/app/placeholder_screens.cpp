/*
 * Builds the view these screens show: a white 320×460 view that stretches with its container,
 * holding a single label that names the screen and the module's address. The controller keeps the
 * module and screen name it is given, and takes its title from the module's title, or "" when that
 * is absent.
 */
#include "src/app/placeholder_screens.h"

#include "platform/foundation/format.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"

namespace {
std::shared_ptr<platform::View> placeholderView(const std::string& text) {
    auto view = std::make_shared<platform::View>(platform::Rect(0, 0, 320, 460));
    view->setBackgroundColor(platform::Color::whiteColor());
    view->setAutoresizingMask(platform::ViewAutoresizing::FlexibleWidth | platform::ViewAutoresizing::FlexibleHeight);
    // The label keeps a fixed 40-point height and only widens with the view.
    auto label = std::make_shared<platform::Label>(platform::Rect(10, 10, 300, 40));
    label->setText(text);
    label->setAutoresizingMask(platform::ViewAutoresizing::FlexibleWidth);
    view->addSubview(label);
    return view;
}
}  // namespace

PlaceholderModuleViewController::PlaceholderModuleViewController(ModuleDescription module, std::string screenName)
    : module_(std::move(module)), screenName_(std::move(screenName)) {
    setTitle(module_.title.value_or(""));
}

void PlaceholderModuleViewController::loadView() {
    setView(placeholderView(platform::format("placeholder for %@ (%@)", screenName_, module_.url.value_or(""))));
}
