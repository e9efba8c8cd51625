#include "platform/ui/script_context.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>

#include "duktape.h"
#include "platform/foundation/log.h"
#include "platform/foundation/log_excerpt.h"
#include "platform/foundation/strings.h"
#include "platform/ui/reader_tap.h"

// The engine's own check of the execution timeout (cmake/duktape.patch).
void duk_varnex_check_timeout(duk_hthread* thr);

namespace platform {

namespace {

double threadCPUSeconds() { return WorkAccount::threadCPUSeconds(); }

// Blocks from this size up are refused once the budget is spent (see outOfTimeAt).
constexpr std::size_t kTimedBlockBytes = 8 << 10;

// Every block carries its size in front, so the heap's total is known exactly.
constexpr std::size_t kHeader = alignof(std::max_align_t);

void* allocateBlock(void* context, duk_size_t size) { return static_cast<ScriptContext*>(context)->allocate(size); }
void* reallocateBlock(void* context, void* block, duk_size_t size) {
    return static_cast<ScriptContext*>(context)->reallocate(block, size);
}
void releaseBlock(void* context, void* block) { static_cast<ScriptContext*>(context)->release(block); }

[[noreturn]] void engineFailure(void*, const char* message) {
    // Only an error outside every protected call gets here, which our entries never make.
    logLine(std::string("JavaScript engine failure: ") + (message ? message : "unknown"));
    std::abort();
}

// The surrogate encoded at `p` (three bytes ED A0..BF xx), or 0.
unsigned surrogateAt(const unsigned char* p, const unsigned char* end) {
    if (end - p < 3 || p[0] != 0xED || (p[1] & 0xE0) != 0xA0 || (p[2] & 0xC0) != 0x80) return 0;
    return 0xD000u | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
}

}  // namespace

// The engine's own text for a spent budget.
constexpr const char* kBudgetSpentError = "RangeError: execution timeout";

// One entry into the engine: the outermost one runs on the page's account, starts the
// budget within what the account still holds, and settles the account when it ends.
class ScriptContext::Entry {
public:
    explicit Entry(ScriptContext& context) : context_(context) {
        if (context_.depth_++ == 0) {
            scope_.emplace(context_.account_);
            context_.entryStart_ = threadCPUSeconds();
            const double held = context_.account_->balance();
            context_.deadlineIsAccounts_ = held < context_.limits_.cpuSeconds;
            context_.deadline_ = context_.entryStart_ + std::min(context_.limits_.cpuSeconds, held);
            context_.spent_ = false;
            context_.errorNote_.clear();
        }
    }
    ~Entry() {
        if (--context_.depth_ != 0) return;
        context_.lastEntrySeconds_ = threadCPUSeconds() - context_.entryStart_;
        // The account's owner may stop the page here (see PageAccount::addWhenSpent), with
        // what the work around the entry (a load's set-up, a bridge's handler) took too.
        auto account = context_.account_;
        account->settle();
        // An entry cut where the account ran out has spent it, whatever the clock topped up
        // meanwhile and whatever of the entry's time was another's: the page is stopped.
        if (context_.spent_ && context_.deadlineIsAccounts_) account->spend();
        scope_.reset();
    }

private:
    ScriptContext& context_;
    std::optional<WorkAccount::Scope> scope_;
    // Page script never runs in the reader's tap, whoever enters the engine (an evaluation
    // the app asks, a bridge's reply, a timer, a handler): what it causes is the page's.
    ReaderActivation::Scope outsideTap_{nullptr};
};

ScriptContext::ScriptContext(ScriptLimits limits, std::shared_ptr<PageAccount> account)
    : limits_(limits), account_(account ? std::move(account) : std::make_shared<PageAccount>(limits)) {
    context_ = duk_create_heap(allocateBlock, reallocateBlock, releaseBlock, this, engineFailure);
    if (!context_) throw std::bad_alloc();
    creating_ = false;
}

ScriptContext::~ScriptContext() {
    if (context_) duk_destroy_heap(context_);
}

void* ScriptContext::allocate(std::size_t size) {
    if (!creating_ && (size > limits_.heapBytes || heapBytes_ + size > limits_.heapBytes)) return nullptr;
    if (outOfTimeAt(size)) return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(kHeader + size));
    if (!block) return nullptr;
    std::memcpy(block, &size, sizeof size);
    heapBytes_ += size;
    return block + kHeader;
}

void* ScriptContext::reallocate(void* data, std::size_t size) {
    if (!data) return allocate(size);
    auto* block = static_cast<unsigned char*>(data) - kHeader;
    std::size_t old;
    std::memcpy(&old, block, sizeof old);
    if (size == 0) {
        release(data);
        return nullptr;
    }
    if (size > old && !creating_ && (size > limits_.heapBytes || heapBytes_ - old + size > limits_.heapBytes))
        return nullptr;
    if (size > old && outOfTimeAt(size)) return nullptr;
    auto* grown = static_cast<unsigned char*>(std::realloc(block, kHeader + size));
    if (!grown) return nullptr;
    std::memcpy(grown, &size, sizeof size);
    heapBytes_ = heapBytes_ - old + size;
    return grown + kHeader;
}

void ScriptContext::release(void* data) {
    if (!data) return;
    auto* block = static_cast<unsigned char*>(data) - kHeader;
    std::size_t size;
    std::memcpy(&size, block, sizeof size);
    heapBytes_ -= size;
    std::free(block);
}

bool ScriptContext::budgetSpent() {
    if (depth_ > 0 && !spent_) spent_ = threadCPUSeconds() > deadline_;
    return depth_ > 0 && spent_;
}

// The interrupt looks at the budget between instructions only, and one built-in call (a
// join of a huge array, a stringify) can run for seconds. Such calls build big blocks as
// they go, so the allocator looks too and refuses big blocks once the budget is spent.
// Small ones still pass: the engine needs them to build the budget's error and unwind,
// and each refusal costs the engine a round of collections before it gives up.
bool ScriptContext::outOfTimeAt(std::size_t size) { return size >= kTimedBlockBytes && budgetSpent(); }

bool ScriptContext::enter(std::string_view origin, const std::function<void(duk_hthread*)>& body) {
    Entry entry(*this);
    auto call = [](duk_context* context, void* data) -> duk_ret_t {
        (*static_cast<const std::function<void(duk_hthread*)>*>(data))(context);
        return 0;
    };
    int status = duk_safe_call(context_, call, const_cast<std::function<void(duk_hthread*)>*>(&body), 0, 1);
    if (status != DUK_EXEC_SUCCESS) {
        // Once the budget is spent, whatever the engine ended on (a refused allocation, an
        // error it could not build, the timeout itself) is the budget's doing, and reading
        // its text would run script past the budget. Otherwise reading it runs no more than
        // its toString, itself within the budget.
        std::string message = spent_ ? std::string(kBudgetSpentError) + " (the script's time ran out)"
                                     : duk_safe_to_string(context_, -1);
        // The message may quote the page's own text (a megabyte identifier, say); the note
        // is ours, and short.
        std::string note = !spent_ && !errorNote_.empty() ? " (" + errorNote_ + ")" : "";
        log("JavaScript error in %@: %@%@", logExcerpt(origin), logExcerpt(message), note);
    }
    duk_pop(context_);
    return status == DUK_EXEC_SUCCESS;
}

void ScriptContext::endScriptIfBudgetSpent(duk_hthread* context) { duk_varnex_check_timeout(context); }

void ScriptContext::noteForError(duk_hthread* context, std::string note) {
    duk_memory_functions functions;
    duk_get_memory_functions(context, &functions);
    static_cast<ScriptContext*>(functions.udata)->errorNote_ = std::move(note);
}

namespace {

// [ ] -> [ result ]: compiles and runs `source` as global code.
void compileAndRun(duk_hthread* context, std::string_view source, std::string_view origin) {
    duk_push_lstring(context, origin.data(), origin.size());
    duk_compile_lstring_filename(context, DUK_COMPILE_EVAL, source.data(), source.size());
    duk_call(context, 0);
}

}  // namespace

bool ScriptContext::run(std::string_view source, std::string_view origin) {
    return enter(origin, [&](duk_hthread* context) {
        compileAndRun(context, source, origin);
        duk_pop(context);
    });
}

std::string ScriptContext::evaluate(std::string_view source, std::string_view origin) {
    std::string text;
    enter(origin, [&](duk_hthread* context) {
        compileAndRun(context, source, origin);
        switch (duk_get_type(context, -1)) {
            case DUK_TYPE_STRING:
                if (!duk_is_symbol(context, -1)) text = stringAt(context, -1);
                break;
            case DUK_TYPE_NUMBER:
            case DUK_TYPE_BOOLEAN:
                text = duk_to_string(context, -1);
                break;
            default:
                break;
        }
        duk_pop(context);
    });
    return text;
}

std::string ScriptContext::stringAt(duk_hthread* context, int index) {
    duk_size_t length = 0;
    const char* data = duk_get_lstring(context, index, &length);
    std::string out;
    if (!data) return out;
    out.reserve(length);
    auto* p = reinterpret_cast<const unsigned char*>(data);
    const auto* end = p + length;
    while (p < end) {
        unsigned high = surrogateAt(p, end);
        if (!high) {
            out += char(*p++);
            continue;
        }
        unsigned low = surrogateAt(p + 3, end);
        if (high < 0xDC00 && low >= 0xDC00) {
            appendUTF8(out, 0x10000u + ((high - 0xD800u) << 10) + (low - 0xDC00u));
            p += 6;
        } else {
            appendUTF8(out, 0xFFFD);
            p += 3;
        }
    }
    return out;
}

}  // namespace platform

extern "C" int varnex_script_budget_spent(void* heapUserData) {
    return static_cast<platform::ScriptContext*>(heapUserData)->budgetSpent() ? 1 : 0;
}
