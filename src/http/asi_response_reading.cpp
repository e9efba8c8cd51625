// ASIHTTPRequest reading its response: stream events, the response header (status,
// encoding, cookies, redirect, length, keep-alive) and the body bytes, which go to the
// delegate, to a file or into memory.
#include <algorithm>

#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/strings.h"
#include "platform/net/http_cookie_storage.h"
#include "platform/net/http_read_stream.h"
#include "src/http/asi_http_request.h"
#include "src/http/asi_large_buffer.h"

using platform::StreamEvent;

namespace {

constexpr std::size_t kLargeReadBuffer = 262144;
constexpr std::size_t kMediumReadBuffer = 65536;
constexpr std::size_t kSmallReadBuffer = 16384;
// Memory set aside up front for an announced body; a larger announcement still works,
// it just grows as the bytes arrive (the announcement is the server's word, not a fact).
constexpr std::uint64_t kMaximumReservation = 256ull * 1024 * 1024;
// Kept-alive connections are reused only when the server allows more requests than this.
constexpr int kMinimumKeepAliveRequests = 5;

// The number after `key` in `text` (ignoring case), 0 when there is none.
int numberAfter(const std::string& text, std::string_view key) {
    std::string lower = platform::lowercase(text);
    auto pos = lower.find(key);
    if (pos == std::string::npos) return 0;
    return platform::stringIntValue(std::string_view(text).substr(pos + key.size()));
}

}  // namespace

void ASIHTTPRequest::handleNetworkEvent(platform::HTTPReadStream& stream, StreamEvent event) {
    auto keep = self();
    std::lock_guard lock(cancelledLock_);
    if (&stream != readStream_.get()) return;  // an earlier attempt's stream
    if (complete_ || isCancelled()) return;
    // What one event makes for the main thread (headers, data, the end) goes in one post.
    holdMainThreadWork();
    struct Flush {
        ASIHTTPRequest& request;
        ~Flush() { request.flushMainThreadWork(); }
    } flush{*this};
    try {
        switch (event) {
            case StreamEvent::HasBytesAvailable:
                handleBytesAvailable();
                break;
            case StreamEvent::ErrorOccurred:
                handleStreamError();
                break;
            case StreamEvent::EndEncountered:
                handleStreamComplete();
                break;
            default:
                break;
        }
        if (readStream_) performThrottling();
        if (downloadComplete_ && needsRedirect_)
            performRedirect();
        else if (downloadComplete_ && authenticationNeeded_ != 0)
            attemptToApplyCredentialsAndResume();
    } catch (const platform::Exception& e) {
        failWithError(asiExceptionError(e));
    } catch (const std::exception& e) {
        failWithError(asiExceptionError(platform::Exception("NSGenericException", e.what())));
    }
}

void ASIHTTPRequest::handleBytesAvailable() {
    if (!responseHeadersRead_) readResponseHeaders();
    // Everything waiting is taken in this one event, a read at a time, unless throttling
    // wants the reads spread out.
    do {
        if (complete_ || !readStream_ || !readStream_->hasBytesAvailable()) return;
    } while (readBytesAvailable() && !isBandwidthThrottled());
}

bool ASIHTTPRequest::readBytesAvailable() {
    std::size_t bufferSize = contentLength_ > kLargeReadBuffer    ? kLargeReadBuffer
                             : contentLength_ > kMediumReadBuffer ? kMediumReadBuffer
                                                                  : kSmallReadBuffer;
    if (isBandwidthThrottled()) bufferSize = std::max<std::size_t>(1, throttledReadBufferSize(bufferSize));

    std::uint8_t buffer[kLargeReadBuffer];
    long n = readStream_->read(buffer, std::min(bufferSize, sizeof buffer));
    if (n < 0) {
        handleStreamError();
        return false;
    }
    if (n == 0) return false;

    totalBytesRead_ += std::uint64_t(n);
    lastActivityTime_ = platform::Date::now();
    incrementBandwidthUsedInLastSecond(std::uint64_t(n));

    // The body of a redirect is never part of the result (nor of a file being resumed).
    if (needsRedirect_ && shouldRedirect_) return true;

    auto delegate = delegate_.lock();
    if (delegate && didReceiveDataSelector_.respondsTo(*delegate)) {
        platform::Data copy(buffer, buffer + n);
        auto request = self();
        performOnMainThread([request, weak = delegate_, selector = didReceiveDataSelector_, copy = std::move(copy)] {
            if (request->reportedEnd_) return;
            if (auto d = weak.lock()) selector.perform(*d, request, copy);
        });
    } else if (!downloadDestinationPath_.empty() && bodyTarget_ == BodyTarget::DownloadFile) {
        return writeToDownloadFile(buffer, std::size_t(n));
    } else if (bodyTarget_ == BodyTarget::PartialFileIsWhole) {
        // The answer's own page is no part of the file.
    } else {
        rawResponseData_->insert(rawResponseData_->end(), buffer, buffer + n);
    }
    return true;
}

void ASIHTTPRequest::readResponseHeaders() {
    auto header = readStream_ ? readStream_->responseHeader() : std::nullopt;
    if (!header || !header->isHeaderComplete()) return;
    responseHeadersRead_ = true;

    authenticationNeeded_ = 0;
    responseHeaders_ = header->allHeaderFields();
    responseStatusCode_ = header->responseStatusCode();
    responseStatusMessage_ = header->responseStatusLine();

    if (downloadCache_ && cachePolicy_ == asi_cache_policy::kRevalidate && useDataFromCache()) return;

    if (responseStatusCode_ == 401)
        authenticationNeeded_ = 1;
    else if (responseStatusCode_ == 407)
        authenticationNeeded_ = 2;

    // Credentials sent before any challenge are remembered only for the origin they were
    // given for.
    if (authenticationNeeded_ == 0 && !username_.empty() && !password_.empty() && useSessionPersistence_ &&
        isURLSameOriginAsOriginalURL())
        storeCredentialsSentBeforeChallenge();

    parseStringEncodingFromHeaders();

    if (url_) {
        responseCookies_ = platform::HTTPCookie::cookiesWithResponseHeaderFields(header->headerFields(), *url_);
        if (useCookiePersistence_ && !responseCookies_.empty()) {
            platform::HTTPCookieStorage::sharedHTTPCookieStorage()->setCookiesForURL(responseCookies_, *url_, std::nullopt);
            for (const auto& cookie : responseCookies_) addSessionCookie(cookie);
        }
    }

    applyRedirectFromResponse();
    if (!needsRedirect_) {
        decideWhereTheBodyGoes();
        readContentLengthFromResponse();
    }

    readKeepAliveFromResponse(*header);
    requestReceivedResponseHeaders();
}

void ASIHTTPRequest::parseStringEncodingFromHeaders() {
    responseEncoding_ = defaultResponseEncoding_;
    auto type = responseHeader("Content-Type");
    if (!type) return;
    std::string lower = platform::lowercase(*type);
    auto pos = lower.find("charset=");
    if (pos == std::string::npos) return;
    std::string name = type->substr(pos + 8);
    name = name.substr(0, name.find(';'));
    name = platform::trimCharacters(platform::trimWhitespace(name), "\"'");
    if (auto encoding = platform::encodingForIANACharsetName(name)) responseEncoding_ = *encoding;
}

void ASIHTTPRequest::readContentLengthFromResponse() {
    auto main = mainRequest();
    ASIHTTPRequest& target = main ? *main : *this;
    auto length = responseHeader("Content-Length");
    // The reading request's own settings decide: a queue that made a HEAD request for
    // accurate progress stops its main request from counting the size again itself.
    bool accurate = showAccurateProgress_ && shouldResetDownloadProgress_;
    if (length) {
        std::uint64_t value = std::uint64_t(std::max<long long>(0, platform::stringLongLongValue(*length)));
        if (main && value == 20 && allowCompressedResponse_ && accurate) {
            target.showAccurateProgress_ = false;
            target.incrementDownloadSizeBy(1);
        } else {
            target.contentLength_ = value;
            if (accurate) target.incrementDownloadSizeBy(std::int64_t(value + target.partialDownloadSize_));
        }
    } else if (accurate) {
        target.showAccurateProgress_ = false;
        target.incrementDownloadSizeBy(1);
    }
    if (!main && rawResponseData_ && contentLength_ > 0)
        asi_detail::reserveLargeBuffer(*rawResponseData_, std::size_t(std::min(contentLength_, kMaximumReservation)));
}

void ASIHTTPRequest::readKeepAliveFromResponse(const platform::HTTPMessage& response) {
    // Each response decides for itself whether its connection may carry another request.
    connectionCanBeReused_ = false;
    if (!shouldAttemptPersistentConnection_) return;
    std::string connection = platform::lowercase(responseHeader("Connection").value_or(""));
    bool http10 = response.version() == platform::kHTTPVersion1_0;
    if ((http10 && connection != "keep-alive") || connection == "close") return;
    if (auto keepAlive = responseHeader("Keep-Alive")) {
        int timeout = numberAfter(*keepAlive, "timeout=");
        int max = numberAfter(*keepAlive, "max=");
        if (max > kMinimumKeepAliveRequests) {
            connectionCanBeReused_ = true;
            persistentConnectionTimeoutSeconds_ = timeout;
        }
    } else {
        connectionCanBeReused_ = true;
    }
}

void ASIHTTPRequest::handleStreamError() {
    platform::Error streamError = readStream_ ? readStream_->streamError() : platform::Error{};
    // Only a request that went out on a kept-alive connection the server had already
    // dropped is sent again: once any of the response arrived, the server had the request
    // (a POST must not reach it twice).
    bool droppedKeptConnection = readStream_ && readStream_->connectionWasReused() && !readStream_->receivedResponseBytes();
    bool willRetry = !error_.isSet() && droppedKeptConnection && isConnectionLostError(streamError) && retryCount_ == 0;
    // A retry sends the same body again: a temporary body file stays for it.
    stopLoading(willRetry);
    if (!error_.isSet()) {
        if (willRetry && retryUsingNewConnection()) return;
        failWithError(asiConnectionFailureError(streamError));
    }
    checkRequestStatus();
}
