// FBStreamDialog: the dialog that posts one story to the reader's stream. It posts the
// service's stream form with the session and the caller's attachment (JSON text), action
// links, target, prompt and message; the page ends it with "fbconnect:success" (the
// delegate hears dialogDidSucceed) or "fbconnect:cancel" (dialogDidCancel).
//
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "src/share/facebook/fb_dialog.h"

class FBStreamDialog : public FBDialog {
public:
    static std::shared_ptr<FBStreamDialog> create(std::shared_ptr<FBSession> session);
    explicit FBStreamDialog(std::shared_ptr<FBSession> session) : FBDialog(std::move(session)) {}

    const std::string& attachment() const { return attachment_; }
    void setAttachment(std::string text) { attachment_ = std::move(text); }
    const std::string& actionLinks() const { return actionLinks_; }
    void setActionLinks(std::string text) { actionLinks_ = std::move(text); }
    const std::string& targetId() const { return targetId_; }
    void setTargetId(std::string id) { targetId_ = std::move(id); }
    const std::string& userMessagePrompt() const { return userMessagePrompt_; }
    void setUserMessagePrompt(std::string text) { userMessagePrompt_ = std::move(text); }
    const std::string& messageInForm() const { return message_; }
    void setMessageInForm(std::string text) { message_ = std::move(text); }

    void load() override;
    std::string kindName() const override { return "FBStreamDialog"; }

private:
    std::string attachment_;
    std::string actionLinks_;
    std::string targetId_;
    std::string userMessagePrompt_;
    std::string message_;
};
