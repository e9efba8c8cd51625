// How the screens tell the reader that something they fetched or sent failed: an alert
// titled with what failed ("send message error", "web page error"), the error's own
// description as its message, and one "OK".
//
//   showFailureAlert("web page error", error);
//
// Main thread only.
#pragma once

#include <string>

#include "platform/foundation/error.h"

void showFailureAlert(const std::string& title, const platform::Error& error);
