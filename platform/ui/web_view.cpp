#include "platform/ui/web_view.h"

#include <algorithm>
#include <cstdlib>

#include "platform/foundation/log.h"
#include "platform/foundation/log_excerpt.h"
#include "platform/foundation/path_inside_folder.h"
#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/singletons.h"
#include "platform/foundation/string_encoding.h"
#include "platform/foundation/text_encoding_decision.h"
#include "platform/foundation/url_escape.h"
#include "platform/net/download_limit.h"
#include "platform/net/stream_errors.h"
#include "platform/net/url_connection.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/label.h"
#include "platform/ui/reader_tap.h"
#include "platform/ui/scroll_view.h"

namespace platform {

namespace {

struct WebViewDefaults {
    bool holdsLoads = false;
    WebView::ScriptHost scriptHost;
};

std::shared_ptr<WebViewDefaults> defaults() {
    return Singletons::instance<WebViewDefaults>([] { return std::make_shared<WebViewDefaults>(); });
}

URL aboutBlank() { return *URL::URLWithString("about:blank"); }

Error urlError(long code, const std::string& description, const URL& url) {
    return Error(kURLErrorDomain, code,
                 Value::dictionary({{kLocalizedDescriptionKey, description}, {kErrorFailingURLStringKey, url.absoluteString()}}));
}

// application/x-www-form-urlencoded, as browsers send forms.
std::string formEncode(std::string_view s) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' ||
                     c == '-' || c == '.' || c == '_';
        if (plain) {
            out += char(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

bool isPost(const URLRequest& r) { return r.httpMethod() == "POST"; }

std::string lowerScheme(const URL& url) {
    std::string s = url.scheme().value_or("");
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

bool sameAddressLoad(const URLRequest& a, const URLRequest& b) {
    return a.url().absoluteString() == b.url().absoluteString() && a.httpMethod() == b.httpMethod();
}

}  // namespace

// Shows a view's alerts one at a time: the next waiting one once the one showing goes.
class WebView::AlertQueue : public AlertViewDelegate {
public:
    explicit AlertQueue(std::weak_ptr<View> view) : view_(std::move(view)) {}
    void alertViewDidDismissWithButtonIndex(AlertView&, long) override {
        if (auto view = platform::pointerCast<WebView>(view_.lock())) view->showNextAlert();
    }

private:
    std::weak_ptr<View> view_;
};

// Collects one fetch and hands it to the view; the view may be gone by then.
class WebView::Fetcher : public URLConnectionDelegate {
public:
    Fetcher(std::weak_ptr<WebView> view, std::uint64_t id, std::size_t limit)
        : view_(std::move(view)), id_(id), limit_(limit) {}

    std::optional<URLRequest> connectionWillSendRequest(URLConnection& connection, const URLRequest& request,
                                                        const URLResponse* redirectResponse) override {
        if (!redirectResponse) return request;
        auto view = view_.lock();
        if (!view || !view->allowRedirect(id_, request)) {
            connection.cancel();
            return std::nullopt;
        }
        return request;
    }
    void connectionDidReceiveResponse(URLConnection& connection, const URLResponse& response) override {
        response_ = response;
        body_ = std::string();
        long long announced = response.expectedContentLength();
        if (!announcedLengthFitsDownloadLimit(announced, limit_)) return giveUp(connection);
        // Room for the whole body at once: a page of tens of megabytes grown by doubling is
        // copied whole at each step, each copy a long stretch of the main thread.
        if (announced > 0) body_.reserve(std::size_t(announced));
    }
    void connectionDidReceiveData(URLConnection& connection, const Data& data) override {
        if (!appendWithinDownloadLimit(body_, data, limit_)) giveUp(connection);
    }
    void connectionDidFinishLoading(URLConnection& connection) override {
        auto view = view_.lock();
        if (!view) return;
        std::optional<std::string> encoding;
        std::optional<URL> url = connection.currentRequest().url();
        int status = 200;
        if (response_) {
            if (!response_->textEncodingName().empty()) encoding = response_->textEncodingName();
            url = response_->url();
            if (response_->isHTTP()) status = response_->statusCode();
        }
        view->fetched(id_, status, std::move(body_), encoding, url);
    }
    void connectionDidFailWithError(URLConnection&, const Error& error) override {
        if (auto view = view_.lock()) view->fetchFailed(id_, error);
    }

private:
    // A body past the view's limit is not read on: the fetch fails as a lost connection.
    void giveUp(URLConnection& connection) {
        Error error = downloadLimitError(connection.currentRequest().url());
        connection.cancel();
        body_ = std::string();
        if (auto view = view_.lock()) view->fetchFailed(id_, error);
    }

    std::weak_ptr<WebView> view_;
    std::uint64_t id_;
    std::size_t limit_;
    std::string body_;
    std::optional<URLResponse> response_;
};

WebView::WebView(Rect frame) : View(frame), scrollView_(std::make_shared<ScrollView>(Rect(0, 0, frame.size.width, frame.size.height))) {
    scrollView_->setAutoresizingMask(ViewAutoresizing::FlexibleWidth | ViewAutoresizing::FlexibleHeight);
    addSubview(scrollView_);
    holdsLoads_ = defaults()->holdsLoads;
}

WebView::~WebView() {
    if (messageGate_) messageGate_->close();
    if (load_ && load_->connection) load_->connection->cancel();
    for (auto& [id, f] : frames_)
        if (f.connection) f.connection->cancel();
    if (dom_) dom_->close();
    if (account_) account_->viewLeaves();
}

void WebView::setDefaultScriptHost(ScriptHost host) { defaults()->scriptHost = std::move(host); }

void WebView::setHoldsLoadsByDefault(bool on) { defaults()->holdsLoads = on; }

// ---- Loading

void WebView::loadRequest(const URLRequest& request) {
    navigate(HistoryItem{request, std::nullopt, std::nullopt}, WebViewNavigationType::Other, Commit::Push);
}

void WebView::loadHTMLStringBaseURL(const std::string& html, const std::optional<URL>& baseURL) {
    URLRequest request(baseURL ? *baseURL : aboutBlank());
    navigate(HistoryItem{std::move(request), html, baseURL}, WebViewNavigationType::Other, Commit::Push);
}

std::optional<URLRequest> WebView::request() const {
    if (load_) return load_->item.request;
    if (current_ >= 0) return history_[std::size_t(current_)].request;
    return std::nullopt;
}

void WebView::goBack() {
    if (!canGoBack()) return;
    const HistoryItem& item = history_[std::size_t(current_ - 1)];
    navigate(item, isPost(item.request) ? WebViewNavigationType::FormResubmitted : WebViewNavigationType::BackForward,
             Commit::MoveTo, current_ - 1);
}

void WebView::goForward() {
    if (!canGoForward()) return;
    const HistoryItem& item = history_[std::size_t(current_ + 1)];
    navigate(item, isPost(item.request) ? WebViewNavigationType::FormResubmitted : WebViewNavigationType::BackForward,
             Commit::MoveTo, current_ + 1);
}

void WebView::reload() {
    if (current_ < 0) return;
    const HistoryItem& item = history_[std::size_t(current_)];
    navigate(item, isPost(item.request) ? WebViewNavigationType::FormResubmitted : WebViewNavigationType::Reload,
             Commit::Replace);
}

void WebView::stopLoading() {
    cancelFrames();
    if (!load_) return;
    endLoad(urlError(url_error::kCancelled, "cancelled", load_->item.request.url()));
}

bool WebView::navigate(HistoryItem item, WebViewNavigationType type, Commit commit, long index,
                       std::shared_ptr<PageAccount> account) {
    auto keep = selfView();
    // The view's own web requests name the browser, and the delegate sees them as sent.
    if (!item.html && !item.request.valueForHTTPHeaderField("User-Agent")) {
        std::string scheme = lowerScheme(item.request.url());
        std::string agent = URLConnection::defaultUserAgent();
        if ((scheme == "http" || scheme == "https") && !agent.empty()) item.request.setValueForHTTPHeaderField(agent, "User-Agent");
    }
    // The page whose work asks for the load pays for it, whoever starts it: the page's own
    // script, or native code it asked (a bridge, a page message's handler).
    if (!account) account = PageAccount::current();
    if (account && account->isSpent()) return false;  // a stopped page starts nothing
    // A tap on a link or a form's button is the reader's, unless a page's work asked it.
    bool tapped = (type == WebViewNavigationType::LinkClicked || type == WebViewNavigationType::FormSubmitted) && !account;
    ReaderTap tap(tapped);
    if (auto d = delegate(); d && !d->webViewShouldStartLoadWithRequestNavigationType(*this, item.request, type))
        return false;
    if (unloading_) return false;
    stopLoading();
    load_ = Load{++nextLoadId_, std::move(item), commit, index, false, nullptr};
    loadAskedByPage_ = account != nullptr;
    load_->account = account ? std::move(account) : openPageAccount();
    load_->activation = ReaderActivation::current();
    // A load on another view's page's account (the in-ad browser a page opened, the ad it
    // launched) stops here too when that page is stopped.
    holdAccount(*load_->account);
    // Every step of the load runs on its account, and what each step schedules carries it.
    WorkAccount::Scope scope(load_->account);
    postStep([](WebView& v) { v.beginLoad(true); });
    return true;
}

void WebView::boundHistoryStrings() {
    auto stringBytes = [](const HistoryItem& item) { return item.html ? item.html->size() : 0; };
    std::size_t kept = 0;
    for (std::size_t i = 0; i < history_.size(); ++i)
        if (long(i) != current_) kept += stringBytes(history_[i]);
    while (kept > kHistoryStringBytes) {
        std::size_t farthest = 0, distance = 0;
        for (std::size_t i = 0; i < history_.size(); ++i) {
            std::size_t d = std::size_t(std::labs(long(i) - current_));
            if (history_[i].html && long(i) != current_ && d > distance) {
                farthest = i;
                distance = d;
            }
        }
        kept -= stringBytes(history_[farthest]);
        history_.erase(history_.begin() + long(farthest));
        if (long(farthest) < current_) --current_;
    }
}

bool WebView::unloadStep() {
    if (!dom_ || dom_->isClosed()) return false;
    unloading_ = true;
    bool more = dom_->unloadStep();
    unloading_ = false;
    return more;
}

void WebView::postStep(std::function<void(WebView&)> step) {
    RunLoop::main().post([weak = std::weak_ptr<View>(selfView()), id = load_->id, step = std::move(step)] {
        auto view = platform::pointerCast<WebView>(weak.lock());
        if (view && view->load_ && view->load_->id == id) step(*view);
    });
}

void WebView::beginLoad(bool thenFetch) {
    if (!load_ || load_->started) return;
    auto keep = selfView();
    std::uint64_t id = load_->id;
    load_->started = true;
    if (auto d = delegate()) d->webViewDidStartLoad(*this);
    // The delegate may have moved on to another load; a held load waits for a driver.
    if (!thenFetch || !load_ || load_->id != id || holdsLoads_) return;
    fetch();
}

void WebView::fetch() {
    const HistoryItem& item = load_->item;
    if (item.html) {
        postStep([](WebView& v) { v.complete(*v.load_->item.html, "UTF-8", std::nullopt); });
        return;
    }
    const URL& url = item.request.url();
    std::string scheme = lowerScheme(url);
    if (scheme == "about") {
        postStep([](WebView& v) { v.complete("", "UTF-8", std::nullopt); });
    } else if (scheme == "http" || scheme == "https" || scheme == "file") {
        auto fetcher = std::make_shared<Fetcher>(platform::pointerCast<WebView>(selfView()), load_->id, pageSizeLimit_);
        load_->connection = URLConnection::connectionWithRequest(item.request, fetcher);
    } else {
        Error error = urlError(url_error::kUnsupportedURL, "unsupported URL", url);
        postStep([error](WebView& v) { v.fail(error); });
    }
}

void WebView::complete(std::string html, const std::string& encoding, const std::optional<URL>& finalURL) {
    if (!load_ || load_->committed) return;
    auto keep = selfView();
    std::uint64_t id = load_->id;
    // The old document's teardown and the new one's set-up are the load's work (a driver's
    // finish comes on no account of its own).
    std::shared_ptr<PageAccount> account = load_->account;
    WorkAccount::Scope scope(account);
    // The old page's unload handlers run one a pass, as its load handlers did; the document
    // read waits meanwhile.
    if (unloadStep()) {
        if (!load_ || load_->id != id || load_->committed) return;
        load_->arrived = ArrivedDocument{std::move(html), encoding, finalURL};
        postStep([](WebView& v) {
            if (!v.load_->arrived) return;
            ArrivedDocument arrived = std::move(*v.load_->arrived);
            v.load_->arrived.reset();
            v.complete(std::move(arrived.html), arrived.encoding, arrived.finalURL);
        });
        return;
    }
    if (!load_ || load_->id != id || load_->committed) return;
    if (auto c = std::move(load_->connection)) c->cancel();
    // The markup is looked at and read within what is left of the page's account (see
    // `scope`), on a thread of its own when it is long: the loop serves what else it has to
    // do meanwhile.
    load_->finalURL = finalURL;
    std::weak_ptr<View> weak = selfView();
    load_->reading = std::make_unique<HTMLPageReading>(std::move(html), encoding, account, [weak, id] {
        auto view = platform::pointerCast<WebView>(weak.lock());
        if (view && view->load_ && view->load_->id == id && view->load_->reading) view->documentRead();
    });
    if (load_->readAtOnce) load_->reading->waitUntilRead();
    if (load_->reading->done()) documentRead();  // read in place
}

void WebView::documentRead() {
    auto keep = selfView();
    std::uint64_t id = load_->id;
    std::shared_ptr<PageAccount> account = load_->account;
    WorkAccount::Scope scope(account);
    // Spent by the read (charged to it as the read ended) or while it ran, the account
    // stops the page once what was read is shown (pageAccountSpent waited for it).
    bool spent = account->isSpent();
    if (!load_ || load_->id != id) return;
    commitDocument();
    if (spent && load_ && load_->id == id) pageAccountSpent(account.get());
}

void WebView::commitDocument() {
    auto keep = selfView();
    Load& load = *load_;
    std::uint64_t id = load.id;
    std::shared_ptr<PageAccount> account = load.account;
    WorkAccount::Scope scope(account);
    std::unique_ptr<HTMLPageReading> reading = std::move(load.reading);
    if (!load.item.html && load.finalURL) load.item.request.setURL(*load.finalURL);
    HistoryItem item = load.item;
    document_ = reading->takeText();
    documentURL_ = item.html ? item.baseURL : std::optional<URL>(item.request.url());
    page_ = reading->page();
    documentBase_ = documentURL_;
    if (const auto& b = reading->baseHref()) {
        auto u = documentURL_ ? URL::URLWithStringRelativeToURL(*b, *documentURL_) : URL::URLWithString(*b);
        if (u && u->scheme()) documentBase_ = u->absoluteURL();
    }
    // A load of the address shown takes its place in the history, so a page that loads
    // itself again and again does not grow it.
    if (load.commit == Commit::Push && current_ >= 0 && !item.html && !history_[std::size_t(current_)].html &&
        sameAddressLoad(history_[std::size_t(current_)].request, item.request))
        load.commit = Commit::Replace;
    switch (load.commit) {
        case Commit::Push:
            history_.resize(std::size_t(current_ + 1), item);
            history_.push_back(std::move(item));
            if (history_.size() > kHistoryLimit) history_.erase(history_.begin());
            current_ = long(history_.size()) - 1;
            break;
        case Commit::Replace:
            if (current_ < 0) {
                history_.push_back(std::move(item));
                current_ = 0;
            } else {
                history_[std::size_t(current_)] = std::move(item);
            }
            break;
        case Commit::MoveTo:
            if (load.index >= 0 && std::size_t(load.index) < history_.size()) {
                current_ = load.index;
                history_[std::size_t(current_)] = std::move(item);
            }
            break;
    }
    boundHistoryStrings();
    // The old document ends here, its timers with it; the new one starts with a fresh
    // global object, on the account of the page that loaded it, else a fresh one.
    if (dom_) dom_->close();
    if (auto gate = std::move(messageGate_)) gate->close();
    waitingAlerts_.clear();  // the old page's; one showing stays for the reader's OK
    alertsShown_ = 0;
    alertsCut_ = false;
    showOnAccount(account);
    load.committed = true;
    load.scripts = reading->scripts();
    // The new document's set-up may spend the account, which stops the page (and the load
    // may end): `load` is not touched after it.
    dom_ = PageDOM::create(page_, platform::pointerCast<WebView>(selfView()), ScriptLimits::forPages(), account_,
                           reading->treeBytes());
    setNeedsDisplay();
    if (load_ && load_->id == id) account_->settle();  // may stop the page before its first script
    if (load_ && load_->id == id) postStep([](WebView& v) { v.runScripts(); });
}

const std::shared_ptr<PageMessageGate>& WebView::messageGate() {
    if (!messageGate_) {
        messageGate_ = std::make_shared<PageMessageGate>(pageAccount(), pageAddress());
        if (pageStopped()) messageGate_->close();
    }
    return messageGate_;
}

const std::shared_ptr<PageAccount>& WebView::pageAccount() {
    if (!account_) showOnAccount(openPageAccount());
    return account_;
}

void WebView::showOnAccount(std::shared_ptr<PageAccount> account) {
    if (account == account_) return;
    if (account) account->viewShows();
    // The old page may have been shown here only: what its messages made goes with it.
    if (auto old = std::exchange(account_, std::move(account))) old->viewLeaves();
}

std::shared_ptr<PageAccount> WebView::openPageAccount() {
    ScriptLimits limits = ScriptLimits::forPages();
    if (pageAccountSeconds_ > 0) limits.accountSeconds = pageAccountSeconds_;
    auto account = std::make_shared<PageAccount>(limits);
    holdAccount(*account);
    return account;
}

void WebView::holdAccount(PageAccount& account) {
    account.addWhenSpent(selfView(), [weak = std::weak_ptr<View>(selfView()), raw = &account] {
        if (auto view = platform::pointerCast<WebView>(weak.lock())) view->pageAccountSpent(raw);
    });
}

void WebView::pageAccountSpent(const PageAccount* account) {
    // A document being read on it is told to stop: what was read is shown, then stopped
    // (documentRead), as one whose read the account ended (nothing, while it was being
    // looked at).
    if (load_ && load_->account.get() == account && load_->reading) {
        load_->reading->stop();
        return;
    }
    bool shown = account == account_.get();
    bool loading = load_ && load_->account.get() == account;
    if (!shown && !loading) return;  // a page no longer shown, which runs nothing
    auto keep = selfView();
    // What the delegate does when it hears of the stop is its own work, not the page's.
    WorkAccount::Scope none(nullptr);
    logPageStopped(shown ? pageAddress() : load_->item.request.url().absoluteString());
    if (shown) {
        if (dom_) dom_->close();
        if (messageGate_) messageGate_->close();
        cancelFrames();
        waitingAlerts_.clear();
        if (auto alert = platform::pointerCast<AlertView>(showingAlert_.lock()); alert && alert->isVisible())
            alert->dismissWithClickedButtonIndexAnimated(0, false);
    }
    if (load_ && load_->account.get() == account) {  // else the application's load goes on
        if (!load_->committed) {
            endLoad(urlError(url_error::kCancelled, "cancelled", load_->item.request.url()));
        } else {
            // Its document is shown: no more of its scripts are fetched or run, and it finishes.
            load_->nextScript = load_->scripts.size();
            if (auto c = std::move(load_->connection)) {
                c->cancel();
                postStep([](WebView& v) { v.finishDocument(); });
            }
        }
    }
    if (auto d = delegate()) d->webViewDidStopPage(*this);
}

void WebView::runScripts() {
    auto keep = selfView();
    std::uint64_t id = load_->id;
    auto sameLoad = [&] { return load_ && load_->id == id; };
    std::shared_ptr<PageDOM> dom = dom_;
    while (sameLoad() && !dom->isStopped() && load_->nextScript < load_->scripts.size()) {
        // Between scripts the account is looked at, as the engine looks at it within them.
        if (account_->balance() <= 0) {
            account_->settle();
            if (dom->isStopped()) break;
        }
        HTMLScript script = load_->scripts[load_->nextScript++];
        if (script.src) {
            if (++load_->scriptLoads > kScriptLoadsPerPage) {
                if (load_->scriptLoads == kScriptLoadsPerPage + 1)
                    log("Scripts past the first %zu of %@ not loaded", kScriptLoadsPerPage, logExcerpt(pageAddress()));
                continue;
            }
            if (fetchScript(*script.src)) return;
            continue;
        }
        dom->run(script.text, "inline script of " + pageAddress());
        // One script a pass: the reader's taps and the application's timers are served
        // between a page's scripts, however many it has. After the last, the load goes on
        // in this pass, as it always did.
        if (sameLoad() && load_->nextScript < load_->scripts.size()) {
            postStep([](WebView& v) { v.runScripts(); });
            return;
        }
    }
    // The page's load handlers, one a pass too; a handler may start another load.
    if (sameLoad() && dom->loadStep()) {
        if (sameLoad()) postStep([](WebView& v) { v.runScripts(); });
        return;
    }
    if (sameLoad()) finishDocument();
}

bool WebView::fetchScript(const std::string& src) {
    auto url = resolve(src);
    std::string scheme = url ? lowerScheme(*url) : "";
    // A page from the network reads no file of the device through its scripts; a file page
    // (a bundle's ad) reads those of its own folder and below, not the device's others.
    bool ownFile = scheme == "file" && fileInOwnFolder(*url);
    if (!(scheme == "http" || scheme == "https" || ownFile)) {
        log("Script not loaded: %@", logExcerpt(src));
        return false;
    }
    URLRequest request(*url);
    request.setMainDocumentURL(documentURL_);
    auto fetcher = std::make_shared<Fetcher>(platform::pointerCast<WebView>(selfView()), load_->id, pageSizeLimit_);
    load_->connection = URLConnection::connectionWithRequest(request, fetcher);
    return true;
}

void WebView::scriptFetched(const std::optional<std::string>& source, const std::optional<URL>& url) {
    auto keep = selfView();
    load_->connection.reset();
    const std::string& src = *load_->scripts[load_->nextScript - 1].src;
    if (source) dom_->run(*source, url ? url->absoluteString() : src);
    else log("Script not loaded: %@", logExcerpt(src));
    if (load_) postStep([](WebView& v) { v.runScripts(); });
}

void WebView::finishDocument() {
    auto keep = selfView();
    load_.reset();
    setNeedsDisplay();
    if (auto d = delegate()) d->webViewDidFinishLoad(*this);
    if (!load_ && !pageStopped()) loadFrames();
}

// ---- Frames

WebView::FrameLoad* WebView::frameLoad(std::uint64_t id) {
    auto it = frames_.find(id);
    return it == frames_.end() ? nullptr : &it->second;
}

void WebView::loadFrames() {
    auto keep = selfView();
    std::size_t asked = 0;
    for (const std::string& src : page_.frameSources()) {
        if (asked == kFramesPerPage) {
            log("Frames past the first %zu of %@ not loaded", kFramesPerPage, logExcerpt(pageAddress()));
            break;
        }
        auto url = resolve(src);
        std::string scheme = url ? lowerScheme(*url) : "";
        // A page from the network opens no file of the device in its frames, a file page only
        // those of its own folder.
        if (!(scheme == "http" || scheme == "https" || scheme == "about" || (scheme == "file" && fileInOwnFolder(*url)))) {
            log("Frame not loaded: %@", logExcerpt(src));
            continue;
        }
        ++asked;
        URLRequest request(*url);
        request.setMainDocumentURL(documentURL_);
        if (auto d = delegate(); d && !d->webViewShouldStartLoadWithRequestNavigationType(*this, request,
                                                                                          WebViewNavigationType::Other))
            continue;
        if (load_ || pageStopped()) return;  // the delegate moved the view on, or the page was stopped
        std::uint64_t id = ++nextLoadId_;
        frames_.emplace(id, FrameLoad{id, std::move(request), false, nullptr});
        waitingFrames_.push_back(id);
    }
    startWaitingFrames();
}

void WebView::startWaitingFrames() {
    std::size_t underWay = frames_.size() - waitingFrames_.size();
    for (; underWay < kFramesAtOnce && !waitingFrames_.empty(); ++underWay) {
        std::uint64_t id = waitingFrames_.front();
        waitingFrames_.pop_front();
        RunLoop::main().post([weak = std::weak_ptr<View>(selfView()), id] {
            if (auto view = platform::pointerCast<WebView>(weak.lock())) view->startFrame(id);
        });
    }
}

void WebView::startFrame(std::uint64_t id) {
    auto keep = selfView();
    if (!frameLoad(id)) return;
    frameLoad(id)->started = true;
    if (auto d = delegate()) d->webViewDidStartLoad(*this);
    FrameLoad* f = frameLoad(id);
    if (!f) return;
    // A held view fetches nothing: its frames end empty on the next pass.
    if (holdsLoads_ || lowerScheme(f->request.url()) == "about") {
        RunLoop::main().post([weak = std::weak_ptr<View>(selfView()), id] {
            if (auto view = platform::pointerCast<WebView>(weak.lock())) view->endFrame(id, std::nullopt);
        });
        return;
    }
    auto fetcher = std::make_shared<Fetcher>(platform::pointerCast<WebView>(selfView()), id, pageSizeLimit_);
    f->connection = URLConnection::connectionWithRequest(f->request, fetcher);
}

void WebView::endFrame(std::uint64_t id, const std::optional<Error>& error) {
    auto it = frames_.find(id);
    if (it == frames_.end()) return;
    auto keep = selfView();
    bool started = it->second.started;
    frames_.erase(it);
    startWaitingFrames();
    if (!started) return;
    if (auto d = delegate()) {
        if (error)
            d->webViewDidFailLoadWithError(*this, *error);
        else
            d->webViewDidFinishLoad(*this);
    }
}

void WebView::cancelFrames() {
    if (frames_.empty()) return;
    auto keep = selfView();
    std::map<std::uint64_t, FrameLoad> ending = std::move(frames_);
    frames_.clear();
    waitingFrames_.clear();
    for (auto& [id, f] : ending) {
        if (f.connection) f.connection->cancel();
        if (!f.started) continue;
        if (auto d = delegate()) d->webViewDidFailLoadWithError(*this, urlError(url_error::kCancelled, "cancelled", f.request.url()));
    }
}

void WebView::fail(const Error& error) {
    if (!load_) return;
    auto keep = selfView();
    bool started = load_->started;
    load_.reset();
    if (started)
        if (auto d = delegate()) d->webViewDidFailLoadWithError(*this, error);
}

void WebView::endLoad(const Error& error) {
    if (!load_) return;
    if (auto c = std::move(load_->connection)) c->cancel();
    fail(error);
}

bool WebView::allowRedirect(std::uint64_t id, const URLRequest& request) {
    if (frameLoad(id)) return true;
    if (!load_ || load_->id != id) return false;
    if (load_->committed) return true;  // a script's fetch: the delegate hears only of pages
    auto keep = selfView();
    // A server never leads a page to a file of the device (the connection would not follow
    // it either); the delegate does not hear of it.
    bool allowed = true;
    if (lowerScheme(request.url()) == "file") {
        logLocalPageRefused(request.url());
        allowed = false;
    } else if (auto d = delegate()) {
        ReaderActivation::Scope tap(load_->activation);
        allowed = d->webViewShouldStartLoadWithRequestNavigationType(*this, request, WebViewNavigationType::Other);
    }
    if (!load_ || load_->id != id) return false;
    if (!allowed) {
        endLoad(Error(kWebKitErrorDomain, kWebKitErrorFrameLoadInterruptedByPolicyChange,
                      Value::dictionary({{kLocalizedDescriptionKey, "Frame load interrupted"},
                                         {kErrorFailingURLStringKey, request.url().absoluteString()}})));
        return false;
    }
    load_->item.request = request;
    return true;
}

void WebView::fetched(std::uint64_t id, int statusCode, std::string body,
                      const std::optional<std::string>& encodingName, const std::optional<URL>& url) {
    if (frameLoad(id)) {
        endFrame(id, std::nullopt);  // an error page is a page too
        return;
    }
    if (!load_ || load_->id != id) return;
    load_->connection.reset();
    if (load_->committed) {
        std::optional<std::string> source;
        if (statusCode >= 200 && statusCode < 300) {
            // Read as browsers read a script, so a label means what it means for the page.
            if (auto decision = scriptTextEncoding(body, encodingName.value_or("")))
                source = decodedText(body, *decision);
            else
                source = std::move(body);
        }
        scriptFetched(source, url);
        return;
    }
    // The reply's charset goes to the read, which decides the encoding and converts the
    // bytes where it reads them (a long page's off the main thread, on its account); a
    // reply that names none leaves it to the page's own meta element.
    complete(std::move(body), encodingName.value_or(""), url);
}

void WebView::fetchFailed(std::uint64_t id, const Error& error) {
    if (frameLoad(id)) {
        endFrame(id, error);
        return;
    }
    if (!load_ || load_->id != id) return;
    load_->connection.reset();
    if (load_->committed) {
        scriptFetched(std::nullopt, std::nullopt);
        return;
    }
    fail(error);
}

// ---- Scripts

std::string WebView::stringByEvaluatingJavaScriptFromString(const std::string& script) {
    // A recent window: native code evaluates a reply for every message a page sends.
    scripts_.add(script);
    auto keep = selfView();
    if (scriptHost_)
        if (auto answer = scriptHost_(*this, script)) return *answer;
    if (auto host = defaults()->scriptHost)
        if (auto answer = host(*this, script)) return *answer;
    if (!dom_)
        dom_ = PageDOM::create(page_, platform::pointerCast<WebView>(selfView()), ScriptLimits::forPages(), pageAccount());
    return dom_->evaluate(script);
}

std::string WebView::pageAddress() { return documentURL_ ? documentURL_->absoluteString() : "about:blank"; }

void WebView::pageAsksToNavigate(const std::string& href) {
    if (!pageStopped()) navigateToHref(href, WebViewNavigationType::Other, account_);
}

void WebView::pageAlert(const std::string& message) {
    if (pageStopped()) return;
    alerts_.push_back(message);
    if (alerts_.size() > kAlertsKept) alerts_.erase(alerts_.begin());
    if (waitingAlerts_.size() >= kWaitingAlerts) return;
    // A page whose timer raises an alert after each OK would keep the reader under them for
    // as long as it is shown: past its first few, they are kept and logged, not shown.
    if (alertsShown_ >= kAlertsShownPerPage) {
        if (!alertsCut_) log("Alerts of %@ past the first %zu not shown", logExcerpt(pageAddress()), kAlertsShownPerPage);
        alertsCut_ = true;
        return;
    }
    ++alertsShown_;
    waitingAlerts_.push_back(message);
    showNextAlert();
}

void WebView::showNextAlert() {
    if (auto showing = platform::pointerCast<AlertView>(showingAlert_.lock()); showing && showing->isVisible()) return;
    if (waitingAlerts_.empty()) return;
    std::string message = std::move(waitingAlerts_.front());
    waitingAlerts_.pop_front();
    if (!alertQueue_) alertQueue_ = std::make_shared<AlertQueue>(selfView());
    std::string title = documentURL_ ? documentURL_->host().value_or("") : "";
    auto alert = std::make_shared<AlertView>(title, message, alertQueue_, "OK", std::vector<std::string>{});
    showingAlert_ = alert;
    alert->show();
}

void WebView::pageChanged() { setNeedsDisplay(); }

Point WebView::pageScrollOffset() { return scrollView_->contentOffset(); }

void WebView::pageScrollTo(Point offset) { scrollView_->setContentOffset(offset); }

// ---- Drivers

std::optional<URL> WebView::resolve(const std::string& href) const {
    // An address longer than any link a page may send out (the bound of its messages) is
    // refused before it is looked at: parsing and copying megabytes would hold the main
    // thread for a link that goes nowhere. Logged on the page's allowance when its work asks.
    if (href.size() > PageMessageGate::kMessageBytes) {
        log("Address not followed, too long (%zu bytes): %@", href.size(), logExcerpt(href));
        return std::nullopt;
    }
    // Trimmed in place: every navigation pays each copy of its link.
    auto notBlank = [](unsigned char c) { return !(c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'); };
    std::string_view text(href);
    text.remove_prefix(std::size_t(std::find_if(text.begin(), text.end(), notBlank) - text.begin()));
    text.remove_suffix(std::size_t(std::find_if(text.rbegin(), text.rend(), notBlank) - text.rbegin()));

    const std::optional<URL>& base = documentBase_;
    auto make = [&](std::string_view t) {
        return base ? URL::URLWithStringRelativeToURL(t, *base) : URL::URLWithString(t);
    };
    auto url = make(text);
    if (!url)
        if (auto escaped = stringByAddingPercentEscapesUsingEncoding(text, StringEncoding::UTF8)) url = make(*escaped);
    if (!url || !url->scheme()) return std::nullopt;
    return url->absoluteURL();
}

bool WebView::documentIsFile() const { return documentURL_ && lowerScheme(*documentURL_) == "file"; }

bool WebView::fileInOwnFolder(const URL& url) const {
    if (!documentIsFile()) return false;
    auto folder = URL::URLWithStringRelativeToURL(".", *documentURL_);
    return folder && pathIsInsideFolder(url.path(), folder->path());
}

bool WebView::pageMayOpen(const URL& url) const {
    if (!documentIsFile()) return networkPageMayOpen(url);
    if (lowerScheme(url) != "file" || fileInOwnFolder(url)) return true;
    log("Local page not loaded outside the folder of the file page: %@", logExcerpt(url.absoluteString()));
    return false;
}

bool WebView::networkPageMayOpen(const URL& url) {
    if (lowerScheme(url) != "file") return true;
    logLocalPageRefused(url);
    return false;
}

void WebView::logLocalPageRefused(const URL& url) {
    log("Local page not loaded for a page from the network: %@", logExcerpt(url.absoluteString()));
}

bool WebView::navigateToHref(const std::string& href, WebViewNavigationType type, std::shared_ptr<PageAccount> account) {
    auto url = resolve(href);
    if (!url || !pageMayOpen(*url)) return false;
    URLRequest request(*url);
    request.setMainDocumentURL(documentURL_);
    return navigate(HistoryItem{std::move(request), std::nullopt, std::nullopt}, type, Commit::Push, -1, std::move(account));
}

bool WebView::clickLink(const std::string& href) { return navigateToHref(href, WebViewNavigationType::LinkClicked); }

bool WebView::submitForm(const std::string& formId, const std::vector<std::pair<std::string, std::string>>& values) {
    auto form = page_.formWithId(formId);
    return form && submit(*form, values);
}

bool WebView::submitFormAt(std::size_t place, const std::vector<std::pair<std::string, std::string>>& values) {
    auto forms = page_.forms();
    return place < forms.size() && submit(forms[place], values);
}

bool WebView::submit(const HTMLForm& form, const std::vector<std::pair<std::string, std::string>>& values) {
    auto fields = form.fields;
    for (auto& given : values) {
        auto it = std::find_if(fields.begin(), fields.end(), [&](auto& f) { return f.first == given.first; });
        if (it != fields.end()) it->second = given.second;
        else fields.push_back(given);
    }
    std::string encoded;
    for (auto& [name, value] : fields) {
        if (!encoded.empty()) encoded += '&';
        encoded += formEncode(name) + "=" + formEncode(value);
    }
    std::optional<URL> action;
    if (!form.action.empty()) action = resolve(form.action);
    else if (documentURL_) action = documentURL_->absoluteURL();
    if (!action || !pageMayOpen(*action)) return false;

    URLRequest request(*action);
    if (form.method == "POST") {
        request.setHTTPMethod("POST");
        request.setHTTPBody(dataFromString(encoded));
        request.setValueForHTTPHeaderField("application/x-www-form-urlencoded", "Content-Type");
    } else {
        std::string address = action->absoluteString();
        address = address.substr(0, address.find('#'));
        address = address.substr(0, address.find('?'));
        auto url = URL::URLWithString(address + "?" + encoded);
        if (!url) return false;
        request.setURL(*url);
    }
    request.setMainDocumentURL(documentURL_);
    return navigate(HistoryItem{std::move(request), std::nullopt, std::nullopt}, WebViewNavigationType::FormSubmitted,
                    Commit::Push);
}

bool WebView::finishLoad(std::optional<std::string> html) {
    if (!load_) return false;
    auto keep = selfView();
    std::uint64_t id = load_->id;
    beginLoad(false);
    if (!load_ || load_->id != id) return true;  // the delegate ended it on its start
    if (auto c = std::move(load_->connection)) c->cancel();
    std::string document = html ? std::move(*html) : load_->item.html.value_or("");
    // The driver ends the load now: the old page's unload handlers, then the document's
    // scripts and load handlers run here, up to a script that must be fetched first (the
    // steps posted meanwhile find the load ended).
    WorkAccount::Scope scope(load_->account);
    while (unloadStep()) {
    }
    if (!load_ || load_->id != id) return true;
    load_->readAtOnce = true;
    complete(document, "UTF-8", std::nullopt);
    if (!load_ || load_->id != id) return true;
    while (load_ && load_->id == id && load_->committed && !load_->connection) runScripts();
    return true;
}

bool WebView::failLoad(const Error& error) {
    if (!load_) return false;
    auto keep = selfView();
    std::uint64_t id = load_->id;
    beginLoad(false);
    if (!load_ || load_->id != id) return true;
    endLoad(error);
    return true;
}

// ---- Screen dump

void WebView::describeAttributes(std::vector<std::string>& out) const {
    if (documentURL_) out.push_back("url=" + platform::quoted(documentURL_->absoluteString()));
    if (std::string title = page_.title(); !title.empty()) out.push_back("title=" + platform::quoted(title));
    if (load_) out.push_back("loading");
    if (std::string text = page_.text(); !text.empty()) out.push_back("text=" + platform::quoted(text));
}

std::vector<std::shared_ptr<View>> WebView::describedSubviews() const {
    // The page's own scroller is an implementation detail; what was added to it is not.
    std::vector<std::shared_ptr<View>> out;
    for (auto& v : subviews()) {
        if (v == scrollView_) out.insert(out.end(), v->subviews().begin(), v->subviews().end());
        else out.push_back(v);
    }
    return out;
}

}  // namespace platform
