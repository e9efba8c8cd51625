// WebView: a view that shows a web page and runs its scripts. It keeps the document and
// the address it was given, asks its delegate before every navigation (with why it
// happens), reports each load's start and its end (finished or failed), and keeps a
// back/forward history. Each document it shows gets a script context of its own (the
// page DOM, page_dom.h): the page's scripts run in document order before the load is
// reported finished, one a pass of the main loop (as are its load and unload handlers; its
// markup is read on a thread of its own, html_page_reading.h), so a page holds the thread
// no longer than one script at a time;
// stringByEvaluatingJavaScriptFromString evaluates in the page.
// A script host that a test or the host program sets may answer an evaluation first;
// every script asked for is recorded.
//
// The view's own http and https requests carry a "User-Agent" (the loading path's, unless
// the request names one), already when the delegate is asked about them.
//
// Loads run on the main run loop: the delegate is asked at once; the start is reported on
// a later pass, then the content arrives. An HTML string is the document itself; http,
// https and file URLs are fetched with a URLConnection; "about:" addresses give an empty
// page; any other scheme fails with the URL error -1002. A new load, a refused redirect and
// stopLoading() end the load in progress; one that had reported its start then reports a
// failure (-999 for a cancel, 102 of the web-kit domain for a refused redirect), so every
// reported start has exactly one end. A page, script or frame body is kept only up to the
// view's page size limit, the download limit for bodies a peer chose unless its owner sets
// another (platform/net/download_limit.h): past it, or announced past it, the fetch is not
// read on and fails as a lost connection (-1005).
//
// Local files: a page from the network (an HTML string without a base address is one)
// opens no file of the device, and a file page (a bundle's ad, a tag page, whose scripts
// may come from the network) none outside its own folder and below, symbolic links
// resolved. Its links, forms, location changes, window.open and frames to such a file
// address are refused before the delegate hears of them, and so is a redirect of a page
// to any file; each refusal is logged. What the application itself loads is its own
// choice, files included.
//
// Scripts: inline ones run as the document is shown; a script with a src is fetched like
// a page (relative to the document; a file only for a document that is itself a file,
// from its own folder or below, links resolved) and runs in its place; one that fails to load or throws is logged and the page goes
// on. A script that sets the location or calls window.open asks the delegate at once,
// with the "other" navigation type, as a link click does; alert() is recorded and shown
// as an alert. The page's timers run on the main run loop and end with their document.
// Once the document's scripts have run, its load is raised in it (DOMContentLoaded, then
// load: page_events.h), before the finish is reported. When a new document is about to
// replace a page, the page's unload handlers run first, while it is still the page shown:
// a navigation they ask for reaches the delegate, but nothing loads.
//
// The page's share of the main thread: all the work a page causes here is charged to its
// account (page_account.h): its markup's read (on its own thread), its scripts, timers, evaluations and
// bindings, and every step of the loads it causes, the old document's teardown and the
// new one's set-up included. A load started while a page's work runs (location,
// window.open, and what native code does at the page's request: a bridge's back or
// forward, an ad page's message) carries that page's account, so a page cannot renew it by
// loading itself, or another, again; a load started on no page's account (a reader's tap,
// the application's own schedule) opens a fresh one. A page past its account is stopped:
// none of its scripts runs again (evaluations answer ""), its timers are cleared, the
// loads it started (a navigation, its scripts still to fetch, its frames) are cancelled,
// its alerts go, a load on its account is refused, one line says so and the delegate hears
// it (webViewDidStopPage); what it shows stays.
//
// What a page grows is bounded: its history (a load of the address shown replaces its
// entry; kHistoryLimit entries, and HTML strings of kHistoryStringBytes together, past which
// the ones farthest from the page shown leave it, as they cannot be fetched again), its alerts (one showing per view, kWaitingAlerts waiting,
// kAlertsShownPerPage shown in a page's life, so that a page whose timer raises one after each
// OK cannot hold the screen; past them one line says so; the last kAlertsKept messages kept), its frames (kFramesPerPage, kFramesAtOnce fetched at
// once), its script loads (kScriptLoadsPerPage), its log lines (PageAccount::kLogLines), the
// scripts the view keeps of what native code evaluated (kScriptsKept, kScriptBytesKept) and
// its messages to native code, which pass its gate (messageGate, page_message_gate.h). An
// address longer than the gate's bound on a message (a link tapped, a location, window.open,
// a form's action, a frame or script source) leads nowhere: refused unread, and logged.
//
// Frames: once the page has finished, each iframe or frame with a src is asked of the
// delegate (type Other) and, if allowed, started, fetched and ended on later passes, each
// reporting its own start and finish (or failure) to the delegate; the page keeps its own
// document, and isLoading() holds while a frame loads. Frames open files as links do (see
// Local files); a held view's frames end empty. A new load and stopLoading() end them.
//
// Drivers stand in for the reader and for the network: clickLink() and submitForm() are
// the taps (the delegate hears "link clicked" / "form submitted" in the reader's tap,
// reader_tap.h, and may refuse; the load's redirects are met in its activation too), and
// finishLoad() / failLoad() end the load in progress as the test says. With holdsLoads set
// (per view, or for every new view with setHoldsLoadsByDefault) a load fetches nothing and
// waits, after its start, for one of those two drivers.
//
//   auto web = std::make_shared<platform::WebView>(platform::Rect{0, 0, 320, 460});
//   web->setDelegate(screen);
//   web->loadHTMLStringBaseURL(html, platform::URL::URLWithString("http://example.com/"));
//   platform::RunLoop::main().runUntil([&] { return !web->isLoading(); }, 5);
//   web->stringByEvaluatingJavaScriptFromString("document.title");
//   web->clickLink("story.html");    // asks the delegate with LinkClicked, then loads
//
// Create with std::make_shared (loads post to the run loop with a weak reference to the
// view). The delegate is held weakly. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/error.h"
#include "platform/foundation/recent_strings.h"
#include "platform/foundation/url.h"
#include "platform/net/download_limit.h"
#include "platform/net/url_request.h"
#include "platform/ui/html_page.h"
#include "platform/ui/html_page_reading.h"
#include "platform/ui/page_account.h"
#include "platform/ui/page_dom.h"
#include "platform/ui/page_message_gate.h"
#include "platform/ui/view.h"

namespace platform {

class ReaderActivation;
class ScrollView;
class URLConnection;
class WebView;

enum class WebViewNavigationType {
    LinkClicked = 0,
    FormSubmitted = 1,
    BackForward = 2,
    Reload = 3,
    FormResubmitted = 4,
    Other = 5,
};

namespace DataDetectorTypes {
enum : unsigned { None = 0, PhoneNumber = 1 << 0, Link = 1 << 1, All = ~0u };
}

inline constexpr const char* kWebKitErrorDomain = "WebKitErrorDomain";
inline constexpr long kWebKitErrorFrameLoadInterruptedByPolicyChange = 102;

// Every method is optional; the defaults are what "not implemented" means.
class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    // Asked before every load, redirects included; false refuses it (nothing changes).
    virtual bool webViewShouldStartLoadWithRequestNavigationType(WebView& webView, const URLRequest& request,
                                                                 WebViewNavigationType navigationType) {
        return true;
    }
    virtual void webViewDidStartLoad(WebView& webView) {}
    virtual void webViewDidFinishLoad(WebView& webView) {}
    virtual void webViewDidFailLoadWithError(WebView& webView, const Error& error) {}
    // The page shown, or the one loading, was stopped for taking more than its share of the
    // main thread (see the header paragraph): a screen the reader looks at says so.
    virtual void webViewDidStopPage(WebView& webView) {}
};

class WebView : public View, public PageDOMHost {
public:
    // Answers an evaluation before the page does; nullopt lets the next answerer try (the
    // view's own host, then the default host, then the page's script context).
    using ScriptHost = std::function<std::optional<std::string>(WebView& webView, const std::string& script)>;

    explicit WebView(Rect frame = {});
    ~WebView() override;

    static constexpr std::size_t kHistoryLimit = 100;
    static constexpr std::size_t kHistoryStringBytes = std::size_t(4) << 20;
    static constexpr std::size_t kWaitingAlerts = 4;
    static constexpr std::size_t kAlertsKept = 32;
    static constexpr std::size_t kAlertsShownPerPage = 8;
    static constexpr std::size_t kFramesPerPage = 64;
    static constexpr std::size_t kFramesAtOnce = 4;
    static constexpr std::size_t kScriptLoadsPerPage = 256;
    static constexpr std::size_t kScriptsKept = 256;
    static constexpr std::size_t kScriptBytesKept = std::size_t(1) << 20;

    std::shared_ptr<WebViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<WebViewDelegate> delegate) { delegate_ = std::move(delegate); }

    void loadRequest(const URLRequest& request);
    // Relative links of the page resolve against `baseURL`; without one only absolute
    // links lead anywhere (and request() shows "about:blank").
    void loadHTMLStringBaseURL(const std::string& html, const std::optional<URL>& baseURL);

    // The request of the load in progress, else of the page shown; nullopt before any.
    std::optional<URLRequest> request() const;
    // The page or one of its frames is loading.
    bool isLoading() const { return load_.has_value() || !frames_.empty(); }
    // Whether the page's load in progress, or the one whose end the delegate hears now, was
    // asked by a page's own work (its script or timer, window.open, native code at its
    // request), not by the reader or the application: a screen tells the reader of a failure
    // only of what they asked for, so a page cannot stack alerts by failing loads on a timer.
    bool loadAskedByPage() const { return loadAskedByPage_; }
    // The page itself is loading (its frames load once it has finished).
    bool isLoadingPage() const { return load_.has_value(); }
    bool canGoBack() const { return current_ > 0; }
    bool canGoForward() const { return current_ >= 0 && std::size_t(current_ + 1) < history_.size(); }
    void goBack();
    void goForward();
    void reload();
    void stopLoading();

    // Records the script, then answers it: the view's script host, the default script
    // host, else the page, which evaluates it (see ScriptContext::evaluate: a string as it
    // is, a number or boolean as String() gives it, "" for anything else or an error).
    std::string stringByEvaluatingJavaScriptFromString(const std::string& script);

    // The bound on each page, script and frame body this view fetches from now on.
    std::size_t pageSizeLimit() const { return pageSizeLimit_; }
    void setPageSizeLimit(std::size_t bytes) { pageSizeLimit_ = bytes; }
    // The most thread CPU seconds the accounts this view opens from now on hold (a view
    // whose pages may be larger needs more to read them); 0: that of ScriptLimits::forPages().
    // Their refill is the same for every view.
    double pageAccountSeconds() const { return pageAccountSeconds_; }
    void setPageAccountSeconds(double seconds) { pageAccountSeconds_ = seconds; }

    bool scalesPageToFit() const { return scalesPageToFit_; }
    void setScalesPageToFit(bool on) { scalesPageToFit_ = on; }
    unsigned dataDetectorTypes() const { return dataDetectorTypes_; }
    void setDataDetectorTypes(unsigned types) { dataDetectorTypes_ = types; }
    // The page's scrolling view (the web view's first subview); views added to it scroll
    // with the page.
    const std::shared_ptr<ScrollView>& scrollView() const { return scrollView_; }

    // ---- What the view shows (for tests and the host)

    // The document shown, as text (UTF-8 when its encoding was known).
    const std::string& documentHTML() const { return document_; }
    // The address the page's relative links resolve against (its base element aside).
    const std::optional<URL>& documentURL() const { return documentURL_; }
    const HTMLPage& page() const { return page_; }
    // The scripts evaluated in this view of late, in order: the last kScriptsKept, and of
    // them no more than kScriptBytesKept in all (the last one always).
    const std::vector<std::string>& evaluatedScripts() const { return scripts_.items(); }
    // The last kAlertsKept messages the pages' alert() gave, in order.
    const std::vector<std::string>& alerts() const { return alerts_; }
    void setScriptHost(ScriptHost host) { scriptHost_ = std::move(host); }
    // The door of the page shown for its messages to native code (page_message_gate.h): one
    // per page, closed when the page is stopped or replaced, or the view goes.
    const std::shared_ptr<PageMessageGate>& messageGate();
    // The rule for a page from the network, for an address such a page chose that native
    // code loads itself (an answer the page gives, a link in an ad's reply): false, and
    // logged as the view logs its own refusals, for a file address.
    static bool networkPageMayOpen(const URL& url);
    // Asked by every web view after its own host (a Singletons member: a relaunch clears it).
    static void setDefaultScriptHost(ScriptHost host);

    // ---- Drivers

    // A tap on a link to `href` (resolved against the page's base): the delegate is asked
    // with LinkClicked; true when the load goes ahead.
    bool clickLink(const std::string& href);
    // Submits the form with that id (none when empty: submitFormAt names a form by place)
    // with its default fields, each of `values` replacing the field of its name or added
    // after them. GET puts the fields in the action's query, POST in an url-encoded body. The
    // delegate is asked with FormSubmitted; true when the load goes ahead.
    bool submitForm(const std::string& formId,
                    const std::vector<std::pair<std::string, std::string>>& values = {});
    // The same for the form at `place` among the page's forms, in document order: how a
    // reader's press names a form, since most forms have no id.
    bool submitFormAt(std::size_t place, const std::vector<std::pair<std::string, std::string>>& values = {});
    // Ends the load in progress now (reporting its start first when that is still due),
    // cancelling any fetch: finished with `html` as the document (else the load's own HTML
    // string, or an empty page), its scripts run at once up to one with a src, or failed
    // with `error`. False when nothing is loading.
    bool finishLoad(std::optional<std::string> html = std::nullopt);
    bool failLoad(const Error& error);
    bool holdsLoads() const { return holdsLoads_; }
    void setHoldsLoads(bool on) { holdsLoads_ = on; }
    // For views made from now on (a Singletons member: a relaunch clears it).
    static void setHoldsLoadsByDefault(bool on);

    std::string kindName() const override { return "WebView"; }
    void describeAttributes(std::vector<std::string>& out) const override;
    std::vector<std::shared_ptr<View>> describedSubviews() const override;

private:
    class Fetcher;
    class AlertQueue;
    struct HistoryItem {
        URLRequest request;               // for an HTML string: its base URL, or about:blank
        std::optional<std::string> html;  // the document of an HTML string load
        std::optional<URL> baseURL;
    };
    enum class Commit { Push, Replace, MoveTo };
    // A frame of the page shown (an iframe's document): loaded after the page finished,
    // reporting its own start and end; its document is not kept.
    struct FrameLoad {
        std::uint64_t id = 0;
        URLRequest request;
        bool started = false;
        std::shared_ptr<URLConnection> connection;
    };
    struct ArrivedDocument {
        std::string html;
        std::string encoding;
        std::optional<URL> finalURL;
    };
    struct Load {
        std::uint64_t id = 0;
        HistoryItem item;
        Commit commit = Commit::Push;
        long index = -1;  // for MoveTo
        bool started = false;
        std::shared_ptr<URLConnection> connection;
        // Once the document is shown, its scripts run before the finish is reported.
        bool committed = false;
        std::vector<HTMLScript> scripts;
        std::size_t nextScript = 0;
        // The account the load's work runs on: the page's that caused it, else a fresh one
        // (see the header paragraph).
        std::shared_ptr<PageAccount> account;
        std::size_t scriptLoads = 0;
        // The document read, while the old page's unload handlers run.
        std::optional<ArrivedDocument> arrived;
        // Then its markup, read on a thread of its own before it is shown
        // (html_page_reading.h), and the address it came from.
        std::unique_ptr<HTMLPageReading> reading;
        std::optional<URL> finalURL;
        bool readAtOnce = false;  // a driver ends the load now
        std::shared_ptr<ReaderActivation> activation;  // of the tap that started it: its redirects are met in it
    };

    // `account`: the page's own, for a load the page shown starts.
    bool navigate(HistoryItem item, WebViewNavigationType type, Commit commit, long index = -1,
                  std::shared_ptr<PageAccount> account = nullptr);
    // Runs `step` on a later pass of the main loop if the load in progress is still this one.
    void postStep(std::function<void(WebView&)> step);
    void beginLoad(bool thenFetch);
    void fetch();
    // The document arrived: once the old page's unload handlers have run, its markup is read.
    void complete(std::string html, const std::string& encoding, const std::optional<URL>& finalURL);
    // The document is read: its read is charged to the load's account, and it is shown.
    void documentRead();
    // The document read becomes the page shown: the history, the new script context, then
    // its scripts on later passes.
    void commitDocument();
    // Drops HTML string entries, farthest from the one shown first, until the others hold
    // kHistoryStringBytes at most; the one shown stays.
    void boundHistoryStrings();
    // Runs the document's scripts from the next one, until one must be fetched first.
    void runScripts();
    // Starts fetching the script at `src`; false when there is nothing to wait for.
    bool fetchScript(const std::string& src);
    void scriptFetched(const std::optional<std::string>& source, const std::optional<URL>& url);
    void finishDocument();
    // Runs the next of the page's unload handlers (see the header paragraph); true while
    // others are left.
    bool unloadStep();
    // Frames: asked of the delegate (type Other) when the page finished, then each started,
    // fetched and ended on later passes; a new load or stopLoading ends them.
    void loadFrames();
    // Starts the frames waiting, up to kFramesAtOnce under way.
    void startWaitingFrames();
    void startFrame(std::uint64_t id);
    void endFrame(std::uint64_t id, const std::optional<Error>& error);
    void cancelFrames();
    FrameLoad* frameLoad(std::uint64_t id);
    // The load in progress ends unfinished: a failure is reported only when its start was.
    void fail(const Error& error);
    // Cancels the fetch first.
    void endLoad(const Error& error);
    bool allowRedirect(std::uint64_t id, const URLRequest& request);
    void fetched(std::uint64_t id, int statusCode, std::string body,
                 const std::optional<std::string>& encodingName, const std::optional<URL>& url);
    void fetchFailed(std::uint64_t id, const Error& error);
    // `href` against the page's base; nullopt for text that is no address, and for one past
    // PageMessageGate::kMessageBytes, refused unread.
    std::optional<URL> resolve(const std::string& href) const;
    // Whether the document shown is a file (a page, or a string based on a file address).
    bool documentIsFile() const;
    // Whether the document shown is a file and `url` names a file in its folder or below,
    // symbolic links resolved.
    bool fileInOwnFolder(const URL& url) const;
    // A page from the network (an HTML string without a base address counts as one) opens
    // no file of the device, a file page none outside its own folder: a refused one is logged.
    bool pageMayOpen(const URL& url) const;
    static void logLocalPageRefused(const URL& url);
    // A navigation to `href` (resolved against the page) that the page's user or its
    // scripts ask for; true when the delegate lets it go ahead.
    bool navigateToHref(const std::string& href, WebViewNavigationType type,
                        std::shared_ptr<PageAccount> account = nullptr);
    // Submits `form` as submitForm() describes.
    bool submit(const HTMLForm& form, const std::vector<std::pair<std::string, std::string>>& values);
    // Shows the next alert waiting, if none of this view's is showing.
    void showNextAlert();
    // The account the page shown is charged to; a fresh one when there is none yet.
    const std::shared_ptr<PageAccount>& pageAccount();
    std::shared_ptr<PageAccount> openPageAccount();
    // Makes `account` the one of the page shown (page_account.h: viewShows, viewLeaves).
    void showOnAccount(std::shared_ptr<PageAccount> account);
    // This view hears when `account` is spent, and stops what it shows or loads on it.
    void holdAccount(PageAccount& account);
    // The page's account is spent: the page is stopped (see the header paragraph).
    void pageAccountSpent(const PageAccount* account);
    bool pageStopped() const { return account_ && account_->isSpent(); }

    // What the page's scripts ask of the view.
    std::string pageAddress() override;
    void pageAsksToNavigate(const std::string& href) override;
    void pageAlert(const std::string& message) override;
    Point pageScrollOffset() override;
    void pageScrollTo(Point offset) override;
    void pageChanged() override;

    std::weak_ptr<WebViewDelegate> delegate_;
    std::shared_ptr<ScrollView> scrollView_;
    std::vector<HistoryItem> history_;
    long current_ = -1;
    std::optional<Load> load_;
    std::map<std::uint64_t, FrameLoad> frames_;  // by id, in the page's order
    std::deque<std::uint64_t> waitingFrames_;
    std::uint64_t nextLoadId_ = 0;

    std::string document_;
    std::optional<URL> documentURL_;
    std::optional<URL> documentBase_;  // what relative addresses resolve against
    HTMLPage page_;
    std::shared_ptr<PageDOM> dom_;  // the document's scripts; shares page_'s tree
    std::shared_ptr<PageAccount> account_;  // what dom_ and the parse of page_ are charged to
    std::shared_ptr<PageMessageGate> messageGate_;
    RecentStrings scripts_{kScriptsKept, kScriptBytesKept};
    std::vector<std::string> alerts_;
    std::deque<std::string> waitingAlerts_;
    std::shared_ptr<AlertQueue> alertQueue_;
    std::weak_ptr<View> showingAlert_;
    std::size_t alertsShown_ = 0;  // of the page shown, waiting ones included
    bool alertsCut_ = false;       // the page's alerts past kAlertsShownPerPage were logged
    ScriptHost scriptHost_;
    bool scalesPageToFit_ = false;
    std::size_t pageSizeLimit_ = kDownloadLimitBytes;
    double pageAccountSeconds_ = 0;
    unsigned dataDetectorTypes_ = DataDetectorTypes::PhoneNumber;
    bool holdsLoads_ = false;
    bool unloading_ = false;
    bool loadAskedByPage_ = false;  // of the last load started (see loadAskedByPage)
};

}  // namespace platform
