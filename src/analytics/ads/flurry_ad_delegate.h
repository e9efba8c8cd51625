// FlurryAdDelegate: what the host application may hear from the analytics library's ad
// side: whether an ad block arrived (dataAvailable) or not (dataUnavailable), and when an
// ad canvas opens for a hook and closes. Every callback is optional.
//
// dataAvailable and dataUnavailable come on the thread that parsed the block, which is
// the start-up upload's thread, not the main thread; the canvas callbacks come on the
// main thread. The ad side holds its delegate weakly.
#pragma once

#include <string>

class FlurryAdDelegate {
public:
    virtual ~FlurryAdDelegate() = default;
    virtual void dataAvailable() {}
    virtual void dataUnavailable() {}
    virtual void canvasWillDisplay(const std::string& hook) {}
    virtual void canvasWillClose() {}
};
