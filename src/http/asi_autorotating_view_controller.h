// ASIAutorotatingViewController: a view controller that turns with the device to every
// interface orientation. The HTTP client's login sheet and the invisible controller it is
// presented from derive from it.
//
// Main thread only.
#pragma once

#include "platform/ui/view_controller.h"

class ASIAutorotatingViewController : public platform::ViewController {
public:
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation) override { return true; }
};
