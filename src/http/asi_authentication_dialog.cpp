/*
 * Shows one modal login sheet at a time for HTTP requests that need credentials. Requests that ask
 * while a sheet is up wait in a launch-long list, and each sheet's disappearance hands the turn to
 * the next unfinished one. Building the sheet means a navigation bar plus a grouped table whose
 * cells each make a fresh text field. Login and Cancel apply to the sheet's request and every
 * matching waiting request, then dismiss. The dialog must be observing and be the shared dialog
 * before show() presents it.
 */
#include "src/http/asi_authentication_dialog.h"

#include <algorithm>
#include <numbers>

#include "platform/device/device.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/singletons.h"
#include "platform/foundation/strings.h"
#include "platform/net/http_authentication.h"
#include "platform/ui/application.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/navigation_item.h"
#include "platform/ui/screen.h"
#include "platform/ui/table_view_cell.h"
#include "platform/ui/text_input_traits.h"
#include "platform/ui/window.h"
#include "src/http/asi_http_request.h"

using platform::IndexPath;
using platform::Rect;
using platform::TextField;

namespace {

// Gap on each side of a cell's content view, so a 300x44 content view gets a 280x24 field at (10,
// 10).
constexpr double kFieldInset = 10;
// Header heights apply to section 0 only; the footer height applies only to the last section.
constexpr double kPhoneHeaderHeight = 30;
constexpr double kTabletHeaderHeight = 54;
constexpr double kFooterHeight = 30;
// Seconds the rotation animation in orientationChanged takes.
constexpr double kRotationDuration = 0.3;
// The phone keyboard's height; the headless keyboard's notifications carry no size.
constexpr double kKeyboardHeight = 216;

// The sheet on screen and the requests waiting for theirs, for one launch.
struct DialogState {
    // Non-null while a sheet is up; while it is set, new requests are queued instead of shown.
    std::shared_ptr<ASIAuthenticationDialog> sharedDialog;
    // First in, first out: didGoAway takes from the front and requestsRequiringTheseCredentials
    // scans it.
    std::vector<std::shared_ptr<ASIHTTPRequest>> requestsNeedingAuthentication;
};

// Created on first use; every later call returns the same state.
DialogState& dialogState() {
    return *platform::Singletons::instance<DialogState>([] { return std::make_shared<DialogState>(); });
}

bool isTablet() {
    return platform::Device::currentDevice()->userInterfaceIdiom() == platform::UserInterfaceIdiom::Pad;
}

// These helpers yield nullopt when the request has no URL, so callers can compare requests without
// one.
std::optional<std::string> hostOf(const ASIHTTPRequest& r) { return r.url() ? r.url()->host() : std::nullopt; }
std::optional<int> portOf(const ASIHTTPRequest& r) { return r.url() ? r.url()->port() : std::nullopt; }
std::optional<std::string> schemeOf(const ASIHTTPRequest& r) { return r.url() ? r.url()->scheme() : std::nullopt; }

// Two absent values match, one absent value never does, and present values compare
// case-insensitively, so "Host.TEST" matches "host.test".
bool sameText(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (!a || !b) return !a && !b;
    return platform::equalsIgnoringCase(*a, *b);
}

}  // namespace

ASIAuthenticationDialog::ASIAuthenticationDialog() = default;

// Ends rotation notifications only if this sheet began them, and takes the invisible presenter's
// view out of its window.
ASIAuthenticationDialog::~ASIAuthenticationDialog() {
    if (observer_) platform::NotificationCenter::defaultCenter().removeObserver(observer_);
    if (didEnableRotationNotifications_) platform::endGeneratingDeviceOrientationNotifications();
    if (presentingController_ && presentingController_->isViewLoaded()) presentingController_->view()->removeFromSuperview();
}

// --- the queue of sheets ---------------------------------------------------------------------

void ASIAuthenticationDialog::presentAuthenticationDialogForRequest(const std::shared_ptr<ASIHTTPRequest>& request) {
    if (!request) return;
    DialogState& state = dialogState();
    if (state.sharedDialog) {
        state.requestsNeedingAuthentication.push_back(request);
        return;
    }
    auto dialog = std::make_shared<ASIAuthenticationDialog>();
    dialog->request_ = request;
    // An authenticationNeeded() value of 2 selects the proxy sheet; any other value selects the
    // server sheet.
    dialog->type_ = request->authenticationNeeded() == 2 ? kProxyType : kServerType;
    // Observing starts before the dialog is published, and it is published before show(), so a
    // request arriving during show() is queued.
    dialog->startObserving();
    state.sharedDialog = dialog;
    dialog->show();
}

// Both accessors return copies, so callers cannot change the shared state through them.
std::shared_ptr<ASIAuthenticationDialog> ASIAuthenticationDialog::sharedDialog() { return dialogState().sharedDialog; }

std::vector<std::shared_ptr<ASIHTTPRequest>> ASIAuthenticationDialog::requestsNeedingAuthentication() {
    return dialogState().requestsNeedingAuthentication;
}

void ASIAuthenticationDialog::dismissSharedDialog() {
    // Does nothing when no sheet is up.
    if (auto dialog = dialogState().sharedDialog) dialog->dismiss();
}

void ASIAuthenticationDialog::dismiss() {
    // Holds the dialog alive, because didGoAway may drop the shared reference while this call is
    // still running.
    auto keep = selfController();
    if (presentingController_) presentingController_->dismissModalViewControllerAnimated(true);
    // A sheet that never reached the screen (no window to show it in) sends no
    // disappearance; the next request must still get its turn.
    if (!wentAway_) didGoAway();
}

// The normal path to the next request's turn; dismiss covers sheets that never appeared.
void ASIAuthenticationDialog::viewDidDisappear(bool animated) {
    ASIAutorotatingViewController::viewDidDisappear(animated);
    didGoAway();
}

void ASIAuthenticationDialog::didGoAway() {
    // Both dismiss and viewDidDisappear reach here, and the flag keeps the queue from advancing
    // twice.
    if (wentAway_) return;
    wentAway_ = true;
    auto keep = selfController();  // alive until this step is over
    DialogState& state = dialogState();
    // Clears the shared slot only if it still points at this sheet.
    if (state.sharedDialog.get() == this) state.sharedDialog.reset();
    auto& waiting = state.requestsNeedingAuthentication;
    // Stops as soon as one request gets a sheet; finished requests are dropped along the way.
    while (!waiting.empty() && !state.sharedDialog) {
        auto next = waiting.front();
        // Erased before presenting, so the new sheet's request_ is not also counted among the
        // waiting requests it collects on login.
        waiting.erase(waiting.begin());
        // A request that ended meanwhile (cancelled) needs no sheet.
        if (!next->isFinished()) presentAuthenticationDialogForRequest(next);
    }
}

// --- showing ---------------------------------------------------------------------------------

void ASIAuthenticationDialog::startObserving() {
    // On a pad the form sheet needs neither rotation handling nor keyboard room.
    if (isTablet()) return;
    // Records whether this sheet turned notifications on, so the destructor ends only what it
    // began.
    if (!platform::isGeneratingDeviceOrientationNotifications()) {
        platform::beginGeneratingDeviceOrientationNotifications();
        didEnableRotationNotifications_ = true;
    }
    auto self = platform::pointerCast<ASIAuthenticationDialog>(selfController());
    std::shared_ptr<const void> owner = self;
    // The raw pointer is the identity later passed to removeObserver in the destructor.
    observer_ = owner.get();
    // The callbacks hold only a weak reference and do nothing once the dialog is gone.
    std::weak_ptr<ASIAuthenticationDialog> weak = self;
    auto& center = platform::NotificationCenter::defaultCenter();
    center.addObserver(owner, platform::kDeviceOrientationDidChangeNotification, nullptr,
                       [weak](const platform::Notification&) {
                           if (auto d = weak.lock()) d->orientationChanged();
                       });
    center.addObserver(owner, platform::kKeyboardWillShowNotification, nullptr,
                       [weak](const platform::Notification& n) {
                           if (auto d = weak.lock()) d->keyboardWillShow(n);
                       });
}

void ASIAuthenticationDialog::show() {
    auto view = this->view();
    auto subviews = view->subviews();
    // Clears earlier content, so calling show() again rebuilds the sheet instead of stacking
    // views.
    for (const auto& subview : subviews) subview->removeFromSuperview();

    std::string title;
    // The title is the proxy host for a proxy sheet; otherwise it is the URL's host, or empty when
    // there is no URL.
    if (type_ == kProxyType)
        title = request_->proxyHost();
    else
        title = hostOf(*request_).value_or("");
    std::weak_ptr<ASIAuthenticationDialog> weak = platform::pointerCast<ASIAuthenticationDialog>(selfController());
    auto item = std::make_shared<platform::NavigationItem>(title);
    auto cancel = std::make_shared<platform::BarButtonItem>(platform::BarButtonSystemItem::Cancel);
    cancel->setTargetAction(selfController(), [weak](platform::BarButtonItem&) {
        if (auto d = weak.lock()) d->cancelAuthenticationFromDialog();
    });
    auto login = std::make_shared<platform::BarButtonItem>("Login", platform::BarButtonItemStyle::Done);
    login->setTargetAction(selfController(), [weak](platform::BarButtonItem&) {
        if (auto d = weak.lock()) d->loginWithCredentialsFromDialog();
    });
    item->setLeftBarButtonItem(cancel);
    item->setRightBarButtonItem(login);

    // Starts 44 tall; showTitle's sizeToFit may grow it when a prompt is set.
    navigationBar_ = std::make_shared<platform::NavigationBar>(Rect(0, 0, view->bounds().size.width, 44));
    navigationBar_->setAutoresizingMask(platform::ViewAutoresizing::FlexibleWidth);
    navigationBar_->pushNavigationItemAnimated(item, false);
    view->addSubview(navigationBar_);

    // Runs before the table is built, so the table's top below includes any height the prompt
    // added.
    showTitle();
    Rect bar = navigationBar_->frame();
    double top = bar.origin.y + bar.size.height;
    // Fills the view below the bar, so a 480-high view with the bar ending at 74 gets a table at y
    // 74, 406 high.
    tableView_ = std::make_shared<platform::TableView>(
        Rect(0, top, view->bounds().size.width, view->bounds().size.height - top), platform::TableViewStyle::Grouped);
    tableView_->setAutoresizingMask(platform::ViewAutoresizing::FlexibleWidth | platform::ViewAutoresizing::FlexibleHeight);
    auto self = platform::pointerCast<ASIAuthenticationDialog>(selfController());
    tableView_->setDelegate(platform::pointerCast<platform::TableViewDelegate>(self));
    tableView_->setDataSource(platform::pointerCast<platform::TableViewDataSource>(self));
    view->addSubview(tableView_);
    tableView_->reloadData();
    // Reloads and lays out first, because fieldAt finds fields only in cells the table has already
    // made.
    tableView_->layoutIfNeeded();
    if (auto field = usernameField()) field->becomeFirstResponder();

    if (isTablet()) setModalPresentationStyle(platform::ModalPresentationStyle::FormSheet);
    // One invisible, non-interactive presenter is made per dialog and put in the first window;
    // with no window its view stays detached.
    if (!presentingController_) {
        presentingController_ = std::make_shared<ASIAutorotatingViewController>();
        auto invisible = presentingController_->view();
        invisible->setFrame(Rect(0, 0, 0, 0));
        invisible->setUserInteractionEnabled(false);
        auto windows = platform::Application::sharedApplication()->windows();
        if (!windows.empty()) windows.front()->addSubview(invisible);
    }
    presentingController_->presentModalViewControllerAnimated(selfController(), true);
}

void ASIAuthenticationDialog::showTitle() {
    auto item = navigationBar_ ? navigationBar_->topItem() : nullptr;
    if (!item) return;
    auto orientation = platform::deviceOrientation();
    // Only portrait orientations show the prompt line; landscape clears it to save height.
    if (orientation == platform::DeviceOrientation::Portrait || orientation == platform::DeviceOrientation::PortraitUpsideDown)
        item->setPrompt(type_ == kProxyType ? "Login to this secure proxy server." : "Login to this secure server.");
    else
        item->setPrompt("");
    navigationBar_->sizeToFit();
    if (tableView_) {
        Rect bar = navigationBar_->frame();
        double top = bar.origin.y + bar.size.height;
        Rect bounds = view()->bounds();
        // The bar's height may have changed, so the table is moved to stay directly beneath it.
        tableView_->setFrame(Rect(0, top, bounds.size.width, bounds.size.height - top));
    }
}

void ASIAuthenticationDialog::orientationChanged() {
    showTitle();
    double angle = 0;
    // The status bar's orientation sets the angle: plus or minus a quarter turn for landscape, a
    // half turn upside down, and none otherwise.
    auto orientation = platform::Application::sharedApplication()->statusBarOrientation();
    switch (orientation) {
        case platform::InterfaceOrientation::LandscapeRight: angle = std::numbers::pi / 2; break;
        case platform::InterfaceOrientation::LandscapeLeft: angle = -std::numbers::pi / 2; break;
        case platform::InterfaceOrientation::PortraitUpsideDown: angle = std::numbers::pi; break;
        default: break;
    }
    Rect frame = platform::Screen::applicationFrame();
    // In landscape the width and height swap, so a 320x460 frame becomes 460x320 to match the
    // rotated view.
    if (platform::isLandscape(orientation)) std::swap(frame.size.width, frame.size.height);
    platform::View::beginAnimationsContext("", nullptr);
    platform::View::setAnimationDuration(kRotationDuration);
    auto view = this->view();
    view->setTransform(platform::AffineTransform::makeRotation(angle));
    view->setFrame(frame);
    platform::View::commitAnimations();
}

void ASIAuthenticationDialog::keyboardWillShow(const platform::Notification&) {
    if (!tableView_) return;
    auto inset = tableView_->contentInset();
    // Uses the fixed height whatever the notification says, so the lower rows can scroll above the
    // keyboard.
    inset.bottom = kKeyboardHeight;
    tableView_->setContentInset(inset);
    auto indicators = tableView_->scrollIndicatorInsets();
    indicators.bottom = kKeyboardHeight;
    tableView_->setScrollIndicatorInsets(indicators);
}

// --- the answer ------------------------------------------------------------------------------

std::vector<std::shared_ptr<ASIHTTPRequest>> ASIAuthenticationDialog::requestsRequiringTheseCredentials() const {
    std::vector<std::shared_ptr<ASIHTTPRequest>> out;
    for (const auto& waiting : dialogState().requestsNeedingAuthentication) {
        // A waiting request matches only if its server-or-proxy kind, host, port, scheme and realm
        // all equal the sheet request's.
        if (waiting->authenticationNeeded() == request_->authenticationNeeded() &&
            sameText(hostOf(*waiting), hostOf(*request_)) && portOf(*waiting) == portOf(*request_) &&
            sameText(schemeOf(*waiting), schemeOf(*request_)) &&
            waiting->authenticationRealm() == request_->authenticationRealm())
            out.push_back(waiting);
    }
    // The sheet's own request always comes last, so the result is never empty.
    out.push_back(request_);
    return out;
}

void ASIAuthenticationDialog::removeWaitingRequest(const std::shared_ptr<ASIHTTPRequest>& request) {
    auto& waiting = dialogState().requestsNeedingAuthentication;
    // Removes every occurrence of the request.
    waiting.erase(std::remove(waiting.begin(), waiting.end(), request), waiting.end());
}

void ASIAuthenticationDialog::loginWithCredentialsFromDialog() {
    auto keep = selfController();
    // A missing field reads as an empty string.
    auto text = [](const std::shared_ptr<TextField>& field) { return field ? field->text() : std::string(); };
    std::string user = text(usernameField());
    std::string pass = text(passwordField());
    bool ntlm = usesNTLM();
    // The domain is read and set only for NTLM, so other schemes leave each request's domain
    // unchanged.
    std::string domain = ntlm ? text(domainField()) : std::string();
    // Each request gets the credentials, retries, and leaves the waiting list so it never gets a
    // sheet of its own.
    for (const auto& request : requestsRequiringTheseCredentials()) {
        if (type_ == kProxyType) {
            request->setProxyUsername(user);
            request->setProxyPassword(pass);
            if (ntlm) request->setProxyDomain(domain);
        } else {
            request->setUsername(user);
            request->setPassword(pass);
            if (ntlm) request->setDomain(domain);
        }
        request->retryUsingSuppliedCredentials();
        removeWaitingRequest(request);
    }
    dismiss();
}

void ASIAuthenticationDialog::cancelAuthenticationFromDialog() {
    auto keep = selfController();
    // Each matching request is told to cancel its authentication and leaves the waiting list
    // before the sheet goes.
    for (const auto& request : requestsRequiringTheseCredentials()) {
        request->cancelAuthentication();
        removeWaitingRequest(request);
    }
    dismiss();
}

// --- the table -------------------------------------------------------------------------------

bool ASIAuthenticationDialog::usesNTLM() const {
    // A proxy sheet checks the proxy's scheme; a server sheet checks the server's.
    const std::string& scheme = type_ == kProxyType ? request_->proxyAuthenticationScheme() : request_->authenticationScheme();
    return scheme == platform::kHTTPAuthenticationSchemeNTLM;
}

std::shared_ptr<TextField> ASIAuthenticationDialog::fieldAt(const IndexPath& path) {
    if (!tableView_) return nullptr;
    auto cell = tableView_->cellForRowAtIndexPath(path);
    if (!cell) return nullptr;
    // Returns the first text field in the cell's content view, the one
    // tableViewCellForRowAtIndexPath adds.
    for (const auto& subview : cell->contentView()->subviews())
        if (auto field = std::dynamic_pointer_cast<TextField>(subview)) return field;
    return nullptr;
}

// These paths match the layout the data source builds: user, password, and domain in the second
// section.
std::shared_ptr<TextField> ASIAuthenticationDialog::usernameField() { return fieldAt({0, 0}); }
std::shared_ptr<TextField> ASIAuthenticationDialog::passwordField() { return fieldAt({0, 1}); }
std::shared_ptr<TextField> ASIAuthenticationDialog::domainField() { return fieldAt({1, 0}); }

// The second section, holding the domain row, appears only for NTLM.
long ASIAuthenticationDialog::numberOfSectionsInTableView(platform::TableView&) { return usesNTLM() ? 2 : 1; }

long ASIAuthenticationDialog::tableViewNumberOfRowsInSection(platform::TableView&, long section) {
    return section == 0 ? 2 : 1;
}

std::shared_ptr<platform::TableViewCell> ASIAuthenticationDialog::tableViewCellForRowAtIndexPath(platform::TableView&,
                                                                                                 const IndexPath& path) {
    // Each call makes a new cell and field, so reloading the table replaces the fields along with
    // anything typed in them.
    auto cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, "");
    cell->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
    Rect bounds = cell->contentView()->bounds();
    auto field = std::make_shared<TextField>(Rect(bounds.origin.x + kFieldInset, bounds.origin.y + kFieldInset,
                                                  bounds.size.width - 2 * kFieldInset,
                                                  bounds.size.height - 2 * kFieldInset));
    field->setAutoresizingMask(platform::ViewAutoresizing::FlexibleWidth | platform::ViewAutoresizing::FlexibleHeight);
    field->setAutocapitalizationType(platform::TextAutocapitalizationType::None);
    field->setAutocorrectionType(platform::TextAutocorrectionType::No);
    // Row 0 of section 0 is the user field, any other row of section 0 is the password, and
    // anything else is the domain.
    if (path.section == 0 && path.row == 0) {
        field->setPlaceholder("User");
    } else if (path.section == 0) {
        field->setPlaceholder("Password");
        field->setSecureTextEntry(true);
    } else {
        field->setPlaceholder("Domain");
    }
    cell->contentView()->addSubview(field);
    return cell;
}

std::optional<std::string> ASIAuthenticationDialog::tableViewTitleForHeaderInSection(platform::TableView&, long section) {
    if (section != 0) return std::nullopt;
    // The realm heads the first section only.
    return request_->authenticationRealm();
}

std::optional<std::string> ASIAuthenticationDialog::tableViewTitleForFooterInSection(platform::TableView& tableView,
                                                                                     long section) {
    // Only the last section gets a footer: the first section without NTLM, the second with it.
    if (section != numberOfSectionsInTableView(tableView) - 1) return std::nullopt;
    bool basic = request_->authenticationScheme() == platform::kHTTPAuthenticationSchemeBasic;
    // The scheme is lowercased first, so Basic over "HTTP" also reads as sent in the clear.
    bool https = platform::lowercase(schemeOf(*request_).value_or("")) == "https";
    return basic && !https ? "Password will be sent in the clear." : "Password will be sent securely.";
}

std::optional<double> ASIAuthenticationDialog::tableViewHeightForHeaderInSection(platform::TableView&, long section) {
    // Only section 0 has a visible header.
    if (section != 0) return 0.0;
    return isTablet() ? kTabletHeaderHeight : kPhoneHeaderHeight;
}

std::optional<double> ASIAuthenticationDialog::tableViewHeightForFooterInSection(platform::TableView& tableView,
                                                                                 long section) {
    return section == numberOfSectionsInTableView(tableView) - 1 ? kFooterHeight : 0.0;
}
