/*
 * Tracks the account current on each thread and splits thread CPU time between accounts as Scopes
 * open and close. A Scope that switches accounts closes the previous account's running interval
 * into its gathered seconds and starts timing the new one. Its destructor reverses this, and
 * charges the account once none of its scopes stay open.
 */
#include "platform/foundation/work_account.h"

#include <time.h>

#include <utility>

namespace platform {

namespace {
thread_local std::shared_ptr<WorkAccount> currentAccount;
}  // namespace

WorkAccount::~WorkAccount() = default;

std::shared_ptr<WorkAccount> WorkAccount::current() { return currentAccount; }

bool WorkAccount::currentAllowsLogLine() { return !currentAccount || currentAccount->allowsLogLine(); }

double WorkAccount::threadCPUSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

WorkAccount::Scope::Scope(std::shared_ptr<WorkAccount> account)
    : account_(std::move(account)), previous_(currentAccount) {
    // With no switch, the destructor does nothing, and depth and stretches stay as they are.
    if (account_ == previous_) return;  // the same work goes on
    switched_ = true;
    double now = threadCPUSeconds();
    if (previous_) {
        previous_->gathered_ += now - previous_->runningSince_;
        previous_->runningSince_ = -1;
    }
    if (account_) {
        // Only a 0 to 1 step of depth begins a stretch, so an account nested again inside
        // another's work does not count a new one.
        if (account_->depth_++ == 0) ++account_->stretches_;
        account_->runningSince_ = now;
    }
    currentAccount = account_;
}

WorkAccount::Scope::~Scope() {
    if (!switched_) return;
    double now = threadCPUSeconds();
    if (account_) {
        account_->gathered_ += now - account_->runningSince_;
        account_->runningSince_ = -1;
        --account_->depth_;
    }
    currentAccount = previous_;
    // The previous account resumes timing from now, so time spent under account_ is never counted
    // to it.
    if (previous_) previous_->runningSince_ = now;
    if (account_ && account_->depth_ == 0) {
        // Charging comes after currentAccount is restored, so charge may run any code; for
        // example, 0.3 gathered seconds are charged once, and gathered resets to 0.
        double seconds = std::exchange(account_->gathered_, 0.0);
        account_->charge(seconds);
    }
}

double WorkAccount::unchargedSeconds() const {
    return gathered_ + (runningSince_ >= 0 ? threadCPUSeconds() - runningSince_ : 0.0);
}

void WorkAccount::settle() {
    if (runningSince_ >= 0) {
        double now = threadCPUSeconds();
        gathered_ += now - runningSince_;
        // Restarting the interval at now keeps these seconds from being counted again at the
        // scope's end.
        runningSince_ = now;
    }
    charge(std::exchange(gathered_, 0.0));
}

}  // namespace platform
