// NetworkCheck: asks whether the Internet can be reached before every refresh and every
// network action of the screens. The first time in a run that it cannot, the reader is
// told once with an alert ("http error"); later checks answer NO silently.
//
//   if (!NetworkCheck::hasInternet()) return;      // the alert, at most once per run
//
// Answers come from Reachability's shared instance. The "alert shown" flag lives for one
// launch (a platform::Singletons member, so a test's relaunch starts a new run).
// Main thread only.
#pragma once

class NetworkCheck {
public:
    // Reachability reports any Internet connection status but not reachable.
    static bool hasInternet();
    // The local Wi-Fi status is "reachable through Wi-Fi".
    static bool hasWiFi();

    static constexpr const char* kAlertTitle = "http error";
    static constexpr const char* kAlertMessage =
        "Unable to download new content because your iphone does not have connectivity to the Internet.\n\n"
        "Please retry when you establish connectivity.";
};
