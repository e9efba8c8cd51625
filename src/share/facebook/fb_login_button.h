// FBLoginButton: the button that logs the reader in or out of Facebook. It shows the
// connect artwork (style 0 normal, 1 wide) while its session is not connected and the
// disconnect artwork while it is; a tap logs a connected session out, or shows the login
// dialog. It follows its session's login and logout as one of its delegates.
//
//   auto button = FBLoginButton::create(platform::Rect{});   // sized to its artwork
//   item = std::make_shared<platform::BarButtonItem>(button);
//
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/control.h"
#include "src/share/facebook/fb_session.h"

namespace platform {
class Image;
class ImageView;
}  // namespace platform

class FBLoginButton : public platform::Control, public FBSessionDelegate {
public:
    enum Style { Normal = 0, Wide = 1 };

    // initWithFrame: (on the shared session; an empty frame sizes the button to its artwork).
    static std::shared_ptr<FBLoginButton> create(platform::Rect frame);
    explicit FBLoginButton(platform::Rect frame);
    ~FBLoginButton() override;

    int style() const { return style_; }
    void setStyle(int style);
    const std::shared_ptr<FBSession>& session() const { return session_; }
    void setSession(std::shared_ptr<FBSession> session);
    const std::shared_ptr<platform::ImageView>& imageView() const { return imageView_; }

    void touchUpInside();
    void updateImage();
    std::shared_ptr<platform::Image> buttonImage() const;
    std::shared_ptr<platform::Image> buttonHighlightedImage() const;
    // The artwork's names (empty for a style without artwork).
    std::string buttonImageName() const;
    std::string buttonHighlightedImageName() const;
    void setHighlighted(bool on) override;
    void layoutSubviews() override;
    platform::Size sizeThatFits(platform::Size size) const override;

    bool isAccessibilityElement() const { return true; }
    std::string accessibilityLabel() const;

    void sessionDidLogin(FBSession& session, std::uint64_t uid) override;
    void sessionDidLogout(FBSession& session) override;

    std::string kindName() const override { return "FBLoginButton"; }

private:
    int style_ = Normal;
    std::shared_ptr<FBSession> session_;
    std::shared_ptr<platform::ImageView> imageView_;
};
