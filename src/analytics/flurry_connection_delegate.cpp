/*
 * Gathers one connection's response, body and error under a mutex. When the load finishes or
 * fails, it signals a condition variable, so a thread blocked in waitUntilDone wakes to the
 * collected results.
 */
#include "src/analytics/flurry_connection_delegate.h"

void FlurryConnectionDelegate::connectionDidReceiveAuthenticationChallenge(
    platform::URLConnection&, const platform::URLAuthenticationChallenge& challenge) {
    // A proposed credential is used as is; otherwise the challenge continues without one.
    if (challenge.proposedCredential())
        challenge.useCredential(*challenge.proposedCredential());
    else
        challenge.continueWithoutCredential();
}

void FlurryConnectionDelegate::connectionDidReceiveResponse(platform::URLConnection&, const platform::URLResponse& response) {
    std::lock_guard lock(mutex_);
    // Each response replaces the previous one, so after redirects only the last is kept.
    response_ = response;
}

void FlurryConnectionDelegate::connectionDidReceiveData(platform::URLConnection&, const platform::Data& data) {
    std::lock_guard lock(mutex_);
    // Chunks are appended in the order they arrive.
    body_.insert(body_.end(), data.begin(), data.end());
}

void FlurryConnectionDelegate::connectionDidFinishLoading(platform::URLConnection&) { finish(); }

void FlurryConnectionDelegate::connectionDidFailWithError(platform::URLConnection&, const platform::Error& error) {
    {
        std::lock_guard lock(mutex_);
        error_ = error;
    }
    // A failure also finishes the load, so waiters wake on an error as well as on success.
    finish();
}

void FlurryConnectionDelegate::finish() {
    {
        std::lock_guard lock(mutex_);
        done_ = true;
    }
    // Notified after the lock is released. Waiters recheck done_ under the lock, so the wakeup is
    // not lost.
    doneChanged_.notify_all();
}

bool FlurryConnectionDelegate::done() const {
    std::lock_guard lock(mutex_);
    return done_;
}

void FlurryConnectionDelegate::waitUntilDone() const {
    std::unique_lock lock(mutex_);
    // The predicate covers spurious wakeups and the case where finish ran before the wait began.
    doneChanged_.wait(lock, [this] { return done_; });
}

platform::Data FlurryConnectionDelegate::body() const {
    std::lock_guard lock(mutex_);
    return body_;
}

std::optional<platform::URLResponse> FlurryConnectionDelegate::response() const {
    std::lock_guard lock(mutex_);
    return response_;
}

std::optional<platform::Error> FlurryConnectionDelegate::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}
