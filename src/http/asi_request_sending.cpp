// ASIHTTPRequest::startRequest: the read stream for the built message (with its body
// stream, certificate switch, proxy and kept-alive connection), opened on the request's
// loop. Every restart (redirect, retry, time-out retry) comes through here.
#include "platform/foundation/clock.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/strings.h"
#include "platform/net/http_read_stream.h"
#include "platform/net/proxy.h"
#include "src/http/asi_http_request.h"

using platform::HTTPReadStream;

// Redirects, retries and time-out retries all come back here, so every per-attempt flag, counter
// and buffer is reset before a new stream is built. A cancelled request returns before it touches
// any of that state.
void ASIHTTPRequest::startRequest() {
    if (isCancelled()) return;
    // The loop that is current when the request starts becomes the request's loop. The stream and
    // its events are handled there.
    runLoop_ = &platform::RunLoop::current();
    // Main-thread work made while starting is held, and the Release guard hands it back on every
    // way out of this method. That includes the early failure returns, so the posts go out
    // together.
    holdMainThreadWork();
    struct Release {
        ASIHTTPRequest& request;
        ~Release() { request.releaseMainThreadWork(); }
    } release{*this};

    requestStarted();
    downloadComplete_ = false;
    complete_ = false;
    responseHeadersRead_ = false;
    totalBytesRead_ = 0;
    lastBytesRead_ = 0;
    // Only the first attempt records the URL the request began with. A redirected attempt keeps
    // that first URL, so later origin checks still compare against it.
    if (redirectCount_ == 0) originalURL_ = url_;
    // Upload progress that an earlier attempt already reported is taken back, because the body is
    // about to be sent again.
    if (totalBytesSent_ > 0) removeUploadProgressSoFar();
    lastBytesSent_ = 0;
    contentLength_ = 0;
    responseHeaders_.clear();
    if (downloadDestinationPath_.empty()) {
        rawResponseData_ = platform::Data();
    } else {
        // A restarted attempt must not add its bytes to those of the attempt before: the
        // file goes back to what it held when this request began.
        if (fileDownloadOutputStream_) {
            fileDownloadOutputStream_->close();
            fileDownloadOutputStream_.reset();
        }
        // For example, with partialDownloadSize_ 1000 and a 1500-byte temporary file, the file is
        // cut back to 1000 bytes, so the new bytes follow on from there. A file at or below that
        // size is left as it is, and so is a file whose size cannot be read.
        if (allowResumeForFileDownloads_ && !temporaryFileDownloadPath_.empty()) {
            auto size = platform::fileSize(temporaryFileDownloadPath_);
            if (size && *size > partialDownloadSize_)
                if (auto file = platform::FileHandle::fileHandleForUpdatingAtPath(temporaryFileDownloadPath_))
                    file->truncateFileAtOffset(partialDownloadSize_);
        }
    }
    readStreamIsScheduled_ = false;

    std::shared_ptr<platform::InputStream> body;
    // A body on disk is sent from its compressed file when that file exists, otherwise from the
    // plain one. If the body file is missing, the request goes out with no body. An in-memory body
    // uses the compressed copy only when compression is asked for and a copy exists. An empty body
    // gets no body stream.
    if (shouldStreamPostDataFromDisk_) {
        if (!postBodyFilePath_.empty() && platform::fileExists(postBodyFilePath_)) {
            bool compressed = !compressedPostBodyFilePath_.empty() && platform::fileExists(compressedPostBodyFilePath_);
            body = makeBodyStreamWithFileAtPath(compressed ? compressedPostBodyFilePath_ : postBodyFilePath_);
        }
    } else if (postBody_ && !postBody_->empty()) {
        body = makeBodyStreamWithData(shouldCompressRequestBody_ && compressedPostBody_ ? *compressedPostBody_ : *postBody_);
    }
    postBodyReadStream_ = body;
    std::shared_ptr<HTTPReadStream> stream = body ? HTTPReadStream::createForStreamedHTTPRequest(*request_, body)
                                                  : HTTPReadStream::createForHTTPRequest(*request_);
    if (!stream)
        return failWithError(asiError(asi_error::kInternalErrorWhileBuildingRequest, "Unable to create read stream"));

    // Certificates are checked unless the caller turned it off for this request.
    if (!validatesSecureCertificate_ && platform::lowercase(url_->scheme().value_or("")) == "https")
        stream->setValidatesCertificateChain(false);

    // applyProxySettings fails the request itself before it returns false, so here the method only
    // has to stop.
    if (!applyProxySettings(*stream)) return;

    // Connections past their keep-alive time are expired first. Any stream that
    // attachConnectionRecord puts into setAside is closed only after the new stream has opened.
    expirePersistentConnections();
    std::shared_ptr<HTTPReadStream> setAside;
    attachConnectionRecord(stream, setAside);

    readStream_ = stream;
    // When throttling has paused reading, the stream is not scheduled yet.
    if (!isReadingPausedByThrottle()) scheduleReadStream();

    std::weak_ptr<ASIHTTPRequest> weak = self();
    // The client holds only a weak reference, so an event that arrives after the request is gone
    // does nothing.
    stream->setClient([weak](HTTPReadStream& s, platform::StreamEvent event) {
        if (auto request = weak.lock()) request->handleNetworkEvent(s, event);
    });
    bool opened = stream->open();
    if (setAside) setAside->close();
    // A stream that fails to open is marked as not reusable and torn down before the request
    // fails.
    if (!opened) {
        connectionCanBeReused_ = false;
        destroyReadStream();
        return failWithError(asiError(asi_error::kInternalErrorWhileBuildingRequest, "Unable to start HTTP connection"));
    }

    // A HEAD request made on behalf of a main request leaves the progress totals alone. With
    // accurate progress, the upload size grows by the body length; otherwise it grows by a single
    // unit. Download progress is reset to zero only when no partial download is being resumed.
    if (!isHEADRequestForMainRequest()) {
        if (shouldResetUploadProgress_) {
            incrementUploadSizeBy(showAccurateProgress_ ? std::int64_t(postLength_) : 1);
            updateProgressIndicatorWithProgressOfTotal(uploadProgressDelegate_, 0, 1);
        }
        if (shouldResetDownloadProgress_ && partialDownloadSize_ == 0)
            updateProgressIndicatorWithProgressOfTotal(downloadProgressDelegate_, 0, 1);
    }

    // The time-out is measured from this moment until activity is next recorded.
    lastActivityTime_ = platform::Date::now();
    startStatusTimer();
}

// A proxy already set on the request is used as it is. Otherwise the first entry from a PAC lookup
// or the system settings is stored in the request's proxy fields, so a restart reuses it without a
// new lookup. Returns false only after the request has failed.
bool ASIHTTPRequest::applyProxySettings(HTTPReadStream& stream) {
    if (proxyHost_.empty() && proxyPort_ == 0) {
        std::optional<std::vector<platform::ProxyEntry>> proxies;
        if (PACurl_) {
            proxies = proxiesForURLFromPAC(*url_, *PACurl_);
        } else {
            proxies = platform::copyProxiesForURL(*url_, platform::systemProxySettings());
            // When the system settings name an auto-configuration URL, the list comes from that
            // script instead. A URL that cannot be parsed gives no list, and the request then
            // fails below.
            if (!proxies->empty() && proxies->front().type == platform::kProxyTypeAutoConfigurationURL) {
                auto pac = platform::URL::URLWithString(proxies->front().autoConfigurationURL);
                proxies = pac ? proxiesForURLFromPAC(*url_, *pac) : std::nullopt;
            }
        }
        if (!proxies) {
            failWithError(asiError(asi_error::kInternalErrorWhileBuildingRequest,
                                   "Unable to obtain information on proxy servers needed for request"));
            return false;
        }
        // An empty list means a direct connection: the proxy fields stay empty and nothing is set
        // on the stream.
        if (!proxies->empty()) {
            const auto& first = proxies->front();
            proxyHost_ = first.host;
            proxyPort_ = first.port;
            proxyType_ = first.type;
        }
    }
    // A proxy with no type, or type None, is treated as HTTP. A non-SOCKS proxy goes only into the
    // slot that matches the URL's scheme. For example, an https URL fills httpsProxyHost and
    // httpsProxyPort and leaves the http pair unset.
    if (!proxyHost_.empty() && proxyPort_ != 0) {
        if (proxyType_.empty() || proxyType_ == platform::kProxyTypeNone) proxyType_ = platform::kProxyTypeHTTP;
        if (proxyType_ == platform::kProxyTypeSOCKS) {
            stream.setSOCKSProxy(proxyHost_, proxyPort_);
        } else {
            platform::HTTPStreamProxy proxy;
            if (platform::lowercase(url_->scheme().value_or("")) == "https") {
                proxy.httpsProxyHost = proxyHost_;
                proxy.httpsProxyPort = proxyPort_;
            } else {
                proxy.httpProxyHost = proxyHost_;
                proxy.httpProxyPort = proxyPort_;
            }
            stream.setHTTPProxy(proxy);
        }
    }
    return true;
}

std::optional<std::vector<platform::ProxyEntry>> ASIHTTPRequest::proxiesForURLFromPAC(const platform::URL& url,
                                                                                     const platform::URL& pacURL) {
    // There is no script engine, and a downloaded script is never run: the answer is
    // always "the script could not be evaluated", so the script is not even fetched.
    platform::Error error;
    return platform::proxiesFromAutoConfigurationScript("", url, &error);
}
