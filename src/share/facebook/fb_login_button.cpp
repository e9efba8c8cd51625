/*
 * Shows Facebook login or logout artwork in a full-size image view and turns taps into a login
 * dialog or a logout. The artwork depends on three things: whether the session is connected, the
 * style, and the highlight state. setSession, setStyle, setHighlighted and the session's login and
 * logout callbacks all call updateImage again to keep it current. The button registers itself as
 * one of its session's delegates and unregisters when the session is replaced or the button is
 * destroyed.
 */
#include "src/share/facebook/fb_login_button.h"

#include "platform/foundation/pointer_cast.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "src/share/facebook/fb_login_dialog.h"

std::shared_ptr<FBLoginButton> FBLoginButton::create(platform::Rect frame) {
    auto button = std::make_shared<FBLoginButton>(frame);
    // The action captures only a weak pointer, so it cannot keep the button alive; a tap that
    // arrives after the button is gone does nothing.
    std::weak_ptr<FBLoginButton> weak = button;
    button->addTargetActionForControlEvents(
        button, [weak](platform::Control&, const platform::Event*) {
            if (auto me = weak.lock()) me->touchUpInside();
        },
        platform::ControlEvent::TouchUpInside);
    // This call has to come after make_shared, because setSession uses shared_from_this, which
    // needs an owning shared_ptr to exist.
    button->setSession(FBSession::session());
    // sizeToFit reads the artwork that setSession has just set, so the two calls cannot swap
    // places.
    if (frame.size.width == 0 && frame.size.height == 0) button->sizeToFit();
    return button;
}

FBLoginButton::FBLoginButton(platform::Rect frame) : platform::Control(frame) {
    setBackgroundColor(platform::Color::clearColor());
    imageView_ = std::make_shared<platform::ImageView>(bounds());
    imageView_->setContentMode(platform::ViewContentMode::Center);
    addSubview(imageView_);
}

FBLoginButton::~FBLoginButton() {
    // Without this, the session would keep calling a destroyed button.
    if (session_) session_->removeDelegate(this);
}

void FBLoginButton::setSession(std::shared_ptr<FBSession> session) {
    // Passing the current session again returns early, so the button is never added to the same
    // session's delegates twice.
    if (session == session_) return;
    if (session_) session_->removeDelegate(this);
    session_ = std::move(session);
    if (session_)
        session_->addDelegate(platform::pointerCast<FBLoginButton>(shared_from_this()));
    updateImage();
}

void FBLoginButton::setStyle(int style) {
    style_ = style;
    updateImage();
}

void FBLoginButton::setHighlighted(bool on) {
    // The base class runs first so that isHighlighted already returns the new state when
    // updateImage picks the _down artwork.
    platform::Control::setHighlighted(on);
    updateImage();
}

std::string FBLoginButton::buttonImageName() const {
    // A connected session wins over the style. A style other than Normal or Wide gives an empty
    // name, so buttonImage returns null and sizeThatFits returns a zero size.
    if (session_ && session_->isConnected()) return "FBConnect.bundle/images/logout.png";
    if (style_ == Normal) return "FBConnect.bundle/images/login.png";
    if (style_ == Wide) return "FBConnect.bundle/images/login2.png";
    return "";
}

std::string FBLoginButton::buttonHighlightedImageName() const {
    if (session_ && session_->isConnected()) return "FBConnect.bundle/images/logout_down.png";
    if (style_ == Normal) return "FBConnect.bundle/images/login_down.png";
    if (style_ == Wide) return "FBConnect.bundle/images/login2_down.png";
    return "";
}

std::shared_ptr<platform::Image> FBLoginButton::buttonImage() const {
    std::string name = buttonImageName();
    return name.empty() ? nullptr : platform::Image::imageNamed(name);
}

std::shared_ptr<platform::Image> FBLoginButton::buttonHighlightedImage() const {
    std::string name = buttonHighlightedImageName();
    return name.empty() ? nullptr : platform::Image::imageNamed(name);
}

void FBLoginButton::updateImage() {
    imageView_->setImage(isHighlighted() ? buttonHighlightedImage() : buttonImage());
}

void FBLoginButton::layoutSubviews() { imageView_->setFrame(bounds()); }

platform::Size FBLoginButton::sizeThatFits(platform::Size) const {
    const auto& image = imageView_->image();
    return image ? image->size() : platform::Size{};
}

std::string FBLoginButton::accessibilityLabel() const {
    return session_ && session_->isConnected() ? "Disconnect from Facebook" : "Connect to Facebook";
}

// A button with no session ignores taps. The artwork is not changed here; it follows
// sessionDidLogin and sessionDidLogout.
void FBLoginButton::touchUpInside() {
    if (!session_) return;
    if (session_->isConnected()) {
        session_->logout();
        return;
    }
    FBLoginDialog::create(session_)->show();
}

void FBLoginButton::sessionDidLogin(FBSession&, std::uint64_t) { updateImage(); }

void FBLoginButton::sessionDidLogout(FBSession&) { updateImage(); }
