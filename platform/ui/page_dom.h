// PageDOM: the live document of a web view page, what its scripts see. It owns the page's
// script context (script_context.h) and binds into it a small DOM over the page's parsed
// tree (html_page.h) and the window around it:
//   document: title (read and written), getElementById, getElementsByTagName, body,
//             location, createElement, createTextNode, addEventListener /
//             removeEventListener (page_events.h);
//   elements: innerHTML (read and written), innerText, textContent, getAttribute,
//             setAttribute, removeAttribute, getElementsByTagName, style (a plain object written back to
//             the style attribute), id, tagName, appendChild, insertBefore, removeChild;
//   text nodes (those scripts make): textContent (read and written);
//   window (the global object, also `self`): location (href read and written; assigning
//             it, or location itself, asks the host to navigate), open (the same), alert,
//             scrollTo / scrollBy (the host's scroll offset; never below 0),
//             setTimeout / setInterval / clearTimeout / clearInterval (main run loop
//             timers on the platform clock; a timer whose callback runs out of time is
//             cleared), console.log (to the log, as an excerpt), navigator.userAgent,
//             screen.width / screen.height, addEventListener / removeEventListener.
// The page's load (loadStep(): DOMContentLoaded, then load) and its unload (unloadStep()) reach
// window.onload / onunload, the body's onload / onunload attributes (the window's handlers
// before the first script runs) and the listeners (page_events.h).
// Nodes are the same object each time a script finds them; one that was freed (its parent's
// content replaced) reads as empty. A node a script makes or takes out of the tree stays the
// page's until the document ends, and may go back in. Changes go straight into the page's
// tree, so the view's text, links and forms follow them. What the tree and the nodes outside
// it hold is capped like the script heap: past it, the change fails that script ("page too
// large"); moving nodes adds nothing to it.
//
// Everything the page's scripts do is charged to the page's account (page_account.h), the
// bindings' own work too: a binding that copies text or walks the tree ends its script
// right after it when the work spent the budget. A page whose account is spent runs no
// more scripts and loses its timers; a document made without an account opens one of its
// own and logs so itself, while a web view that hands its pages an account does that.
//
// A document lives from its load until the next document replaces it; close() ends it
// (its timers with it). The host (the web view) is held weakly: a page whose view is
// gone does nothing. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/ui/geometry.h"
#include "platform/ui/html_page.h"
#include "platform/ui/page_events.h"
#include "platform/ui/script_context.h"

namespace platform {

class Timer;

// What a page's scripts ask of the view that shows it.
class PageDOMHost {
public:
    virtual ~PageDOMHost() = default;
    // The document's address, "about:blank" without one.
    virtual std::string pageAddress() = 0;
    // A location assignment or window.open: `href` as the script gave it.
    virtual void pageAsksToNavigate(const std::string& href) = 0;
    virtual void pageAlert(const std::string& message) = 0;
    // The tree changed (the view redraws).
    virtual void pageChanged() = 0;
    // Where the page is scrolled to (window.scrollTo and scrollBy move it).
    virtual Point pageScrollOffset() = 0;
    virtual void pageScrollTo(Point offset) = 0;
};

class PageDOM : public std::enable_shared_from_this<PageDOM> {
public:
    // `treeBytes`: the page's html::subtreeWeight when its caller knows it (a page read on a
    // thread of its own, html_page_reading.h), else weighed here.
    static std::shared_ptr<PageDOM> create(HTMLPage page, std::weak_ptr<PageDOMHost> host,
                                           ScriptLimits limits = ScriptLimits::forPages(),
                                           std::shared_ptr<PageAccount> account = nullptr,
                                           std::optional<std::size_t> treeBytes = std::nullopt);
    ~PageDOM();
    PageDOM(const PageDOM&) = delete;
    PageDOM& operator=(const PageDOM&) = delete;

    // Runs one of the page's scripts; false when it failed (logged), the document is closed
    // or its account spent.
    bool run(std::string_view source, std::string_view origin);
    // Evaluates `source` in the page (see ScriptContext::evaluate); "" once closed or stopped.
    std::string evaluate(std::string_view source);
    // The document's scripts have run: raises DOMContentLoaded, then load (page_events.h),
    // once, one handler a call (the first of the next event too when one ends); true while
    // handlers are left (the caller calls again on a later pass of its run loop).
    bool loadStep();
    // The document is about to go: raises unload (window.onunload and the window's unload
    // listeners), once, one handler a call; true while handlers are left (as loadStep). What
    // the handlers ask of the view is up to the view (see WebView).
    bool unloadStep();
    // Stops the document's timers; nothing of it runs any more.
    void close();
    bool isClosed() const { return closed_; }
    // The page's account is spent: nothing of it runs any more.
    bool isStopped() const { return context_->account().isSpent(); }

    const HTMLPage& page() const { return page_; }
    ScriptContext& context() { return *context_; }

    // ---- For the bindings (page_dom.cpp)
    struct Binding;

private:
    PageDOM(HTMLPage page, std::weak_ptr<PageDOMHost> host, ScriptLimits limits, std::shared_ptr<PageAccount> account,
            std::optional<std::size_t> treeBytes);
    void install();
    void installBodyHandlers();
    bool mayRun() const { return !closed_ && !isStopped(); }
    void fireTimer(std::uint32_t id);
    void invalidateTimers();
    // Inside an entry: the timer stops and its handler goes.
    void dropTimer(duk_hthread* context, std::uint32_t id);

    HTMLPage page_;
    std::weak_ptr<PageDOMHost> host_;
    std::unique_ptr<ScriptContext> context_;
    bool closed_ = false;
    bool loaded_ = false;
    std::unique_ptr<page_events::Dispatch> loading_;  // the load under way
    std::string loadAddress_;
    bool unloaded_ = false;
    std::unique_ptr<page_events::Dispatch> unloading_;  // the unload under way
    // Elements handed to scripts, by node and by the id their wrappers carry.
    std::unordered_map<const void*, std::uint32_t> elementIds_;
    std::unordered_map<std::uint32_t, void*> elements_;
    std::uint32_t nextElementId_ = 0;
    std::unordered_map<std::uint32_t, std::shared_ptr<Timer>> timers_;
    std::uint32_t nextTimerId_ = 0;
    // The nodes the page holds outside its tree (made by its scripts, or taken out), whose
    // children go with them; the document frees them when it goes.
    std::unordered_set<void*> detached_;
    // Roughly what the tree and the nodes outside it hold (see html::subtreeWeight).
    std::size_t treeBytes_ = 0;
    std::size_t treeCap_ = 0;
};

}  // namespace platform
