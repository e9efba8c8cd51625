// The events a web view raises in its page, and the listeners the page's scripts give its
// window and document for them (page_dom.h binds both objects).
//
//   addEventListener(type, listener) / removeEventListener(type, listener): on the window
//   (also when called bare) or the document; a listener added twice for one type is kept
//   once, anything but a function is ignored, and the third argument (capture, options) is.
//
// The page's events, each with an event object of its own ({type, target: the document}):
//   DOMContentLoaded, when the document's scripts have run: the document's listeners,
//     then the window's (it bubbles);
//   load, right after it: window.onload, then the window's listeners;
//   unload, when the next document is about to replace the page: window.onunload, then
//     the window's listeners.
// The handlers are those registered when the event starts, less the listeners removed while
// it is under way. Each is called with `this` its target, as one entry of its own into the
// engine, so it has its own budget, its time is charged to the page's account like any
// script's, and one that throws is logged and the others still run. The listeners
// themselves live in the page's script heap, so its cap bounds them. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct duk_hthread;

namespace platform {

class ScriptContext;

namespace page_events {

enum class PageEvent { DOMContentLoaded, Load, Unload };

// Inside an entry, with the document on top of the value stack (it stays): gives the window
// (the global object) and the document their addEventListener and removeEventListener.
void install(duk_hthread* context);

// An event under way in the page at `address` (for the log): its handlers are taken when it
// is made, and each callNext() calls the next of them, so a caller may return to its run
// loop between handlers. It must go before the context.
class Dispatch {
public:
    Dispatch(ScriptContext& context, PageEvent event, std::string_view address);
    ~Dispatch();
    Dispatch(const Dispatch&) = delete;
    Dispatch& operator=(const Dispatch&) = delete;

    // Calls the next handler; false when none was left.
    bool callNext();
    bool hasNext() const { return next_ < handlers_; }
    PageEvent event() const { return event_; }

private:
    ScriptContext& context_;
    PageEvent event_;
    std::string origin_;
    std::uint32_t key_ = 0;
    std::size_t handlers_ = 0;
    std::size_t next_ = 0;
    std::size_t windowPropertyAt_ = std::size_t(-1);  // which handler is the window's property
};

}  // namespace page_events
}  // namespace platform
