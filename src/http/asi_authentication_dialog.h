// ASIAuthenticationDialog: the modal login sheet an HTTP request shows when a server or a
// proxy asks for credentials it does not have (and the request is allowed to ask the
// user). A navigation bar titled with the host carries Cancel and "Login"; below it a
// grouped table has a "User" and a secure "Password" field, and a "Domain" field for NTLM.
// The header of the table names the realm, its footer says whether the password travels in
// the clear (Basic over plain HTTP).
//
// One sheet is up at a time. Requests that ask while it is up wait in arrival order. Login
// hands the typed credentials to the sheet's request and to every waiting request for the
// same server and realm (host, port, scheme, realm and server-or-proxy alike), and lets
// them retry; Cancel makes them all fail with "Authentication needed". Once the sheet has
// gone, the next waiting request gets its own sheet.
//
//   ASIAuthenticationDialog::presentAuthenticationDialogForRequest(request);   // main thread
//   auto dialog = ASIAuthenticationDialog::sharedDialog();                      // the sheet on screen
//   dialog->usernameField()->typeText("reader");
//   dialog->passwordField()->typeText("secret");
//   dialog->loginWithCredentialsFromDialog();                                 // or the "Login" button
//
// The sheet is presented from an invisible controller whose empty view sits in the
// application's first window. The waiting list and the sheet on screen last for one launch.
// On a pad (platform::Device's interface idiom) the sheet is a form sheet; on a
// phone it follows the device's rotation and makes room for the keyboard.
//
// Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/table_view.h"
#include "platform/ui/text_field.h"
#include "src/http/asi_autorotating_view_controller.h"

class ASIHTTPRequest;

namespace platform {
class NavigationBar;
struct Notification;
}  // namespace platform

class ASIAuthenticationDialog : public ASIAutorotatingViewController,
                                public platform::TableViewDataSource,
                                public platform::TableViewDelegate {
public:
    // 0 server credentials, 1 proxy credentials.
    static constexpr int kServerType = 0;
    static constexpr int kProxyType = 1;

    ASIAuthenticationDialog();
    ~ASIAuthenticationDialog() override;

    // Shows a sheet for the request, or queues the request while another sheet is up.
    static void presentAuthenticationDialogForRequest(const std::shared_ptr<ASIHTTPRequest>& request);
    // The sheet on screen, or null.
    static std::shared_ptr<ASIAuthenticationDialog> sharedDialog();
    // The requests waiting for their turn, in arrival order.
    static std::vector<std::shared_ptr<ASIHTTPRequest>> requestsNeedingAuthentication();
    // Takes the sheet on screen away (animated).
    static void dismissSharedDialog();

    const std::shared_ptr<ASIHTTPRequest>& request() const { return request_; }
    int type() const { return type_; }
    const std::shared_ptr<platform::TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<platform::NavigationBar>& navigationBar() const { return navigationBar_; }
    bool didEnableRotationNotifications() const { return didEnableRotationNotifications_; }

    void show();
    void dismiss();
    // The "Login" and Cancel buttons.
    void loginWithCredentialsFromDialog();
    void cancelAuthenticationFromDialog();

    std::shared_ptr<platform::TextField> usernameField();
    std::shared_ptr<platform::TextField> passwordField();
    std::shared_ptr<platform::TextField> domainField();

    // Table data source and delegate.
    long numberOfSectionsInTableView(platform::TableView& tableView) override;
    long tableViewNumberOfRowsInSection(platform::TableView& tableView, long section) override;
    std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView& tableView,
                                                                            const platform::IndexPath& indexPath) override;
    std::optional<std::string> tableViewTitleForHeaderInSection(platform::TableView& tableView, long section) override;
    std::optional<std::string> tableViewTitleForFooterInSection(platform::TableView& tableView, long section) override;
    std::optional<double> tableViewHeightForHeaderInSection(platform::TableView& tableView, long section) override;
    std::optional<double> tableViewHeightForFooterInSection(platform::TableView& tableView, long section) override;

    void viewDidDisappear(bool animated) override;

private:
    void startObserving();
    void showTitle();
    void orientationChanged();
    void keyboardWillShow(const platform::Notification& notification);
    // The scheme that decides the fields: the proxy's for a proxy sheet, else the server's.
    bool usesNTLM() const;
    std::shared_ptr<platform::TextField> fieldAt(const platform::IndexPath& path);
    // This sheet's request, last, after every waiting request for the same server and realm.
    std::vector<std::shared_ptr<ASIHTTPRequest>> requestsRequiringTheseCredentials() const;
    void removeWaitingRequest(const std::shared_ptr<ASIHTTPRequest>& request);
    // What follows the sheet's disappearance: the next waiting request's turn.
    void didGoAway();

    std::shared_ptr<ASIHTTPRequest> request_;
    int type_ = kServerType;
    std::shared_ptr<platform::TableView> tableView_;
    std::shared_ptr<platform::NavigationBar> navigationBar_;
    std::shared_ptr<ASIAutorotatingViewController> presentingController_;
    bool didEnableRotationNotifications_ = false;
    const void* observer_ = nullptr;  // the identity our notification observations go by
    bool wentAway_ = false;
};
