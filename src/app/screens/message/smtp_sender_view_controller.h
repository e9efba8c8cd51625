// SMTPSenderViewController: an empty screen of the message module, kept for what may
// name it; nothing shows it. It turns to portrait only.
//
// Main thread only.
#pragma once

#include "platform/ui/view_controller.h"

class SMTPSenderViewController : public platform::ViewController {
public:
    using platform::ViewController::ViewController;

    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) override {
        return o == platform::InterfaceOrientation::Portrait;
    }
};
