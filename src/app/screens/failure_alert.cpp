/*
 * Builds a one-button alert from the caller's title and the error's localized description, with no
 * delegate, and shows it at once.
 */
#include "src/app/screens/failure_alert.h"

#include <memory>
#include <vector>

#include "platform/ui/alert_view.h"

void showFailureAlert(const std::string& title, const platform::Error& error) {
    auto alert = std::make_shared<platform::AlertView>(title, error.localizedDescription(),
                                                       std::weak_ptr<platform::AlertViewDelegate>(), "OK",
                                                       std::vector<std::string>{});
    alert->show();
}
