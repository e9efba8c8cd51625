// ScriptContext: one JavaScript global environment, the engine behind a web view's page.
// Each context is a Duktape heap of its own, so nothing a page's scripts make can reach
// another page's; the page DOM (page_dom.h) puts the document and window into it.
//
// Scripts from pages are outside input, so every entry into the engine (a document's
// script, an evaluation, a timer's callback) is bounded:
//   - time: a budget of thread CPU time (250 ms by default) for the outermost entry, and
//     no more than what is left of the page's account (page_account.h), on which the entry
//     runs and which is settled when it ends; past it the engine stops the script with an error that
//     no catch inside it can keep, and refuses its big allocations, so that a costly
//     built-in call stops too;
//   - memory: the heap is capped (32 MB by default); an allocation past the cap fails
//     the script that asked for it, not the process;
//   - depth: calls and nested expressions have limits (a RangeError past them).
// A script that fails is logged as "JavaScript error in <origin>: <error>" and the
// context stays usable.
//
//   platform::ScriptContext context;
//   context.run("function answer() { return 'ok'; }", "inline script");
//   context.evaluate("answer()", "evaluation");   // "ok"
//
// Bindings written against the engine's C API run their work through enter(), which
// applies the same limits and catches what the engine throws: every call into the engine
// that can fail (any push can, when the heap is full) must happen inside an entry. Main
// thread only (as the web view); a context is not shared between threads.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/page_account.h"
#include "platform/ui/script_limits.h"

struct duk_hthread;

namespace platform {

class ScriptContext {
public:
    // Without an account the context opens one of its own from `limits`.
    explicit ScriptContext(ScriptLimits limits = {}, std::shared_ptr<PageAccount> account = nullptr);
    ~ScriptContext();
    ScriptContext(const ScriptContext&) = delete;
    ScriptContext& operator=(const ScriptContext&) = delete;

    // Runs `source` as a program in the global scope; false when it failed (logged).
    bool run(std::string_view source, std::string_view origin);
    // Runs `source` and gives its completion value as the platform's text: a string as it
    // is, a number or boolean as JavaScript's String() of it, "" for anything else and for
    // a script that failed.
    std::string evaluate(std::string_view source, std::string_view origin);
    // Runs `body` as one entry into the engine, inside a protected call: an error it
    // throws (the engine's, or a script's it called) is logged with `origin` and gives
    // false. `body` leaves the value stack as it found it.
    bool enter(std::string_view origin, const std::function<void(duk_hthread*)>& body);

    duk_hthread* raw() const { return context_; }
    const ScriptLimits& limits() const { return limits_; }
    PageAccount& account() const { return *account_; }
    std::size_t heapBytesInUse() const { return heapBytes_; }

    // For bindings, after native work a script asked for (a command it sent, a change it
    // made, text it copied, a tree it walked): when that work spent the entry's budget, the
    // script ends here with the budget's error, which no catch inside it can keep.
    static void endScriptIfBudgetSpent(duk_hthread* context);
    // For bindings: what may explain an error that the current outermost entry ends in (a
    // member the page read that this engine does not have). The last note is logged with
    // the entry's error; it is forgotten when the next outermost entry starts.
    static void noteForError(duk_hthread* context, std::string note);

    // The text of the string at `index` as UTF-8: the engine keeps characters outside the
    // basic plane that scripts make as pairs of surrogates, which become one character
    // here; a lone surrogate becomes U+FFFD.
    static std::string stringAt(duk_hthread* context, int index);

    // Used by the engine's allocator and interrupt hook.
    void* allocate(std::size_t size);
    void* reallocate(void* block, std::size_t size);
    void release(void* block);
    bool budgetSpent();
    // Whether the last outermost entry ran out of its time (until the next one starts).
    bool ranOutOfTime() const { return spent_; }
    // The thread CPU seconds the last outermost entry took, once it has ended.
    double lastEntrySeconds() const { return lastEntrySeconds_; }

private:
    class Entry;
    bool outOfTimeAt(std::size_t size);

    ScriptLimits limits_;
    std::shared_ptr<PageAccount> account_;
    std::size_t heapBytes_ = 0;
    int depth_ = 0;            // entries in progress (an entry may nest another)
    double entryStart_ = 0;    // thread CPU seconds
    double deadline_ = 0;
    double lastEntrySeconds_ = 0;
    bool spent_ = false;       // the entry's budget was found spent
    bool deadlineIsAccounts_ = false;  // the entry's budget is what the account held
    std::string errorNote_;    // see noteForError
    bool creating_ = true;     // the heap's own set-up is not capped
    duk_hthread* context_ = nullptr;
};

}  // namespace platform
