// The protocols an ASIHTTPRequest reports through, and the "selectors" a caller may choose.
//
// ASIHTTPRequestDelegate receives a request's start, response headers, body data, success,
// failure and credential questions; every method is optional (the default bodies do what
// "not implemented" means). The request's queue, when it has one, answers the same
// protocol. ASIProgressDelegate receives upload and download progress.
//
// The request sends its delegate whatever the caller chose as its callback selectors. By
// default these are the protocol's own methods; a caller may name a method of its own
// delegate class instead, and a delegate of another class then simply gets nothing:
//
//   class FeedFetcher : public ASIHTTPRequestDelegate, public std::enable_shared_from_this<FeedFetcher> {
//   public:
//       void feedArrived(const std::shared_ptr<ASIHTTPRequest>& request);
//   };
//   request->setDelegate(fetcher);   // held weakly: a fetcher that is gone gets nothing
//   request->setDidFinishSelector(ASIRequestSelector::method(&FeedFetcher::feedArrived));
//
// Body data goes to the delegate instead of into the response only when the delegate
// answers the data selector; for the default selector that is what
// implementsRequestDidReceiveData() says.
//
// Every callback arrives on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>

#include "platform/foundation/data.h"

class ASIHTTPRequest;

class ASIHTTPRequestDelegate {
public:
    virtual ~ASIHTTPRequestDelegate() = default;

    virtual void requestStarted(const std::shared_ptr<ASIHTTPRequest>& request) {}
    virtual void requestReceivedResponseHeaders(const std::shared_ptr<ASIHTTPRequest>& request) {}
    virtual void requestFinished(const std::shared_ptr<ASIHTTPRequest>& request) {}
    virtual void requestFailed(const std::shared_ptr<ASIHTTPRequest>& request) {}
    virtual void requestDidReceiveData(const std::shared_ptr<ASIHTTPRequest>& request, const platform::Data& data) {}
    virtual void authenticationNeededForRequest(const std::shared_ptr<ASIHTTPRequest>& request) {}
    virtual void proxyAuthenticationNeededForRequest(const std::shared_ptr<ASIHTTPRequest>& request) {}

    // Whether the methods whose presence changes what the request does are implemented.
    virtual bool implementsRequestDidReceiveData() const { return false; }
    virtual bool implementsAuthenticationNeededForRequest() const { return false; }
    virtual bool implementsProxyAuthenticationNeededForRequest() const { return false; }
};

class ASIProgressDelegate {
public:
    virtual ~ASIProgressDelegate() = default;

    virtual void setProgress(float progress) {}
    virtual void requestDidSendBytes(const std::shared_ptr<ASIHTTPRequest>& request, std::int64_t bytes) {}
    virtual void requestDidReceiveBytes(const std::shared_ptr<ASIHTTPRequest>& request, std::int64_t bytes) {}
    virtual void requestIncrementUploadSizeBy(const std::shared_ptr<ASIHTTPRequest>& request, std::int64_t bytes) {}
    virtual void requestIncrementDownloadSizeBy(const std::shared_ptr<ASIHTTPRequest>& request, std::int64_t bytes) {}
};

// A callback selector: whether a delegate answers it, and how it is sent. An empty
// selector (the default-constructed one) sends nothing.
template <class... Args>
class ASISelector {
public:
    using Responds = std::function<bool(ASIHTTPRequestDelegate&)>;
    using Perform = std::function<void(ASIHTTPRequestDelegate&, Args...)>;

    ASISelector() = default;
    ASISelector(Responds responds, Perform perform) : responds_(std::move(responds)), perform_(std::move(perform)) {}

    // A method of the delegate's class D: answered by delegates that are a D.
    template <class D>
    static ASISelector method(void (D::*m)(Args...)) {
        if constexpr (std::is_same_v<D, ASIHTTPRequestDelegate>) {
            return ASISelector(nullptr, [m](ASIHTTPRequestDelegate& d, Args... args) { (d.*m)(args...); });
        } else {
            return ASISelector([](ASIHTTPRequestDelegate& d) { return dynamic_cast<D*>(&d) != nullptr; },
                               [m](ASIHTTPRequestDelegate& d, Args... args) {
                                   if (auto* target = dynamic_cast<D*>(&d)) (target->*m)(args...);
                               });
        }
    }

    explicit operator bool() const { return static_cast<bool>(perform_); }
    bool respondsTo(ASIHTTPRequestDelegate& delegate) const {
        return perform_ && (!responds_ || responds_(delegate));
    }
    void perform(ASIHTTPRequestDelegate& delegate, Args... args) const {
        if (respondsTo(delegate)) perform_(delegate, args...);
    }

private:
    Responds responds_;
    Perform perform_;
};

using ASIRequestSelector = ASISelector<const std::shared_ptr<ASIHTTPRequest>&>;
using ASIDataSelector = ASISelector<const std::shared_ptr<ASIHTTPRequest>&, const platform::Data&>;
