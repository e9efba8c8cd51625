#include "src/http/starters_account.h"

#include <utility>

#include "platform/foundation/run_loop.h"
#include "platform/foundation/work_account.h"

StartersAccount::~StartersAccount() {
    // Only the main thread ever takes an account, so its loop is there to hand it to.
    if (account_ && !platform::RunLoop::isMainThread())
        platform::RunLoop::main().post([account = std::move(account_)] {});
}

StartersAccount StartersAccount::ofCaller() {
    StartersAccount starter;
    if (platform::RunLoop::isMainThread()) starter.account_ = platform::WorkAccount::current();
    return starter;
}

void StartersAccount::run(const std::function<void()>& task) const {
    platform::WorkAccount::Scope scope(account_);
    task();
}

std::function<void()> StartersAccount::wrap(std::function<void()> task) const {
    return [starter = *this, task = std::move(task)] { starter.run(task); };
}
