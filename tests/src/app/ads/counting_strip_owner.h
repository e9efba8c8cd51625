// The screen an ad strip reports to in the strip tests: counts the ads it heard of.
#pragma once

#include "platform/ui/view_controller.h"
#include "src/app/screens/ad_strip_slot.h"

struct CountingOwner : platform::ViewController, AdStripOwner {
    int adsReceived = 0;
    void adReceivedCallback() override { ++adsReceived; }
};
