// StartersAccount: the account (platform/foundation/work_account.h) of the main-thread work
// that started a piece of the HTTP client's work (a request, a download), which all the
// main-thread work it causes runs on: its callbacks are that work's too, wherever the
// network side runs, so a page's requests stay the page's and are charged to it. Work
// started on another thread, or on no account, is on none.
//
// An account is main-thread only: it is taken on the main thread, used only by main-thread
// tasks (run, wrap), and a hold on it let go on another thread (a request destroyed on the
// network thread) is handed to the main loop to be let go there.
//
//   StartersAccount starter = StartersAccount::ofCaller();    // where the work is started
//   ...
//   platform::RunLoop::main().post(starter.wrap(std::move(callback)));  // from any thread
#pragma once

#include <functional>
#include <memory>

namespace platform {
class WorkAccount;
}

class StartersAccount {
public:
    StartersAccount() = default;
    ~StartersAccount();
    StartersAccount(const StartersAccount&) = default;
    StartersAccount& operator=(const StartersAccount&) = default;
    StartersAccount(StartersAccount&&) noexcept = default;
    StartersAccount& operator=(StartersAccount&&) noexcept = default;

    // The account current now on the main thread; none on any other.
    static StartersAccount ofCaller();

    // Runs `task` with the account current (on the main thread).
    void run(const std::function<void()>& task) const;
    // `task`, made to run with the account current when the main thread runs it.
    std::function<void()> wrap(std::function<void()> task) const;

private:
    std::shared_ptr<platform::WorkAccount> account_;
};
