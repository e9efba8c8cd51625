// WorkAccount: who pays for the work a thread does. Work that outside content causes (a
// web page's scripts, and everything they set going) runs with that content's account
// current; whatever it schedules on its own thread's run loop (a posted task, a delayed
// perform, a timer) carries the account that was current when it was scheduled, and runs
// with it current again. So the account follows the work wherever it goes, and its owner
// needs no charge at each place the work might reach.
//
// The thread CPU time spent while an account is current is gathered and handed to the
// account (charge) when the outermost stretch of its work ends, or earlier through
// settle(). Work of another account nested inside is counted to that one only; work on
// no account (a reader's action, the application's own schedule) is counted to none.
//
//   {
//       platform::WorkAccount::Scope scope(pageAccount);   // the page's work starts
//       runInlineScripts();                                 // timers it sets carry the account
//   }                                                       // charged here
//
// Lines logged while an account is current count against its log allowance
// (allowsLogLine), so a page cannot fill the log however many lines its work writes.
//
// Per thread: an account is current on the thread that entered its scope only, and posts
// to another thread's loop carry none.
#pragma once

#include <cstdint>
#include <memory>

namespace platform {

class WorkAccount : public std::enable_shared_from_this<WorkAccount> {
public:
    virtual ~WorkAccount();

    // The account of the work running on this thread now, or none.
    static std::shared_ptr<WorkAccount> current();

    // Runs work on `account` (none: on no account) until the scope ends.
    class Scope {
    public:
        explicit Scope(std::shared_ptr<WorkAccount> account);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        std::shared_ptr<WorkAccount> account_;
        std::shared_ptr<WorkAccount> previous_;
        bool switched_ = false;
    };

    // The thread CPU seconds spent on this account and not yet charged.
    double unchargedSeconds() const;
    // How many stretches of this account's work have begun: a stretch begins when the
    // account becomes current with none of its work under way on the thread (the start of a
    // script's entry, of a timer's or a posted task's run), and lasts until that work ends.
    std::uint64_t stretches() const { return stretches_; }
    // Charges what is gathered now, without waiting for the outermost scope to end.
    void settle();

    // Whether a line logged during this account's work is written; the account counts them.
    virtual bool allowsLogLine() { return true; }
    // allowsLogLine of the current account; true on none.
    static bool currentAllowsLogLine();

    // The calling thread's CPU time, what accounts are counted in: a slower or busier
    // machine does less work within them, never more.
    static double threadCPUSeconds();

protected:
    // The thread CPU seconds of work done on this account; called on the thread of the
    // work, outside any of its scopes' bookkeeping, so it may run any code.
    virtual void charge(double seconds) = 0;

private:
    int depth_ = 0;          // scopes of this account open now
    std::uint64_t stretches_ = 0;
    double gathered_ = 0;    // seconds of finished stretches not yet charged
    double runningSince_ = -1;  // thread CPU time this account became current, else -1
};

}  // namespace platform
