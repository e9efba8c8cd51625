/*
 * Builds the stream dialog's request: create makes a dialog on the given session and hands it to
 * the base class's wire, and load posts the stream form with the session's key and the caller's
 * fields.
 */
#include "src/share/facebook/fb_stream_dialog.h"

#include "src/share/facebook/facebook_settings.h"
#include "src/share/facebook/fb_session.h"

std::shared_ptr<FBStreamDialog> FBStreamDialog::create(std::shared_ptr<FBSession> session) {
    return wire(std::make_shared<FBStreamDialog>(std::move(session)));
}

void FBStreamDialog::load() {
    // The page's form is read from the configured dialog host; display=touch rides in the query
    // while the rest goes in the POST body, and the two "fbconnect:" values are where the page
    // goes when it ends.
    loadURLMethodGetPost(platform::Settings::value(kFacebookDialogBaseURLSetting) + "/connect/prompt_feed.php", "POST",
                         {{"display", "touch"}},
                         {{"api_key", session()->apiKey()},
                          {"session_key", session()->sessionKey()},
                          {"preview", "1"},
                          {"callback", "fbconnect:success"},
                          {"cancel", "fbconnect:cancel"},
                          {"attachment", attachment_},
                          {"action_links", actionLinks_},
                          {"target_id", targetId_},
                          {"user_message_prompt", userMessagePrompt_},
                          {"message", message_}});
}
