// What every binding of a page's DOM does after its own work (page_dom.cpp, page_events.cpp).
#pragma once

#include "duktape.h"
#include "platform/ui/script_context.h"

namespace platform {

// A binding's own work (text it copies, a tree it builds, walks or writes out, a command the
// host carries out) is the page's as much as its script is, and one call of it can cost
// more than thousands of the engine's instructions, between which the engine looks at the
// budget. So every binding looks right after its work: a script whose budget (or account)
// it spent ends there, with the budget's error.
template <duk_c_function binding>
duk_ret_t budgeted(duk_hthread* ctx) {
    duk_ret_t result = binding(ctx);
    ScriptContext::endScriptIfBudgetSpent(ctx);
    return result;
}

}  // namespace platform
