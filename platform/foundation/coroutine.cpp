#include "platform/foundation/coroutine.h"

#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdlib>
#include <new>
#include <utility>

// AddressSanitizer keeps a record of the stack each thread runs on (and, to find uses of a
// returned function's locals, stacks of its own beside it): every switch tells it where the
// next stack is, else it takes the coroutine's frames for overflows of the thread's stack.
#if defined(__SANITIZE_ADDRESS__)
#define VARNEX_COROUTINE_FIBERS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VARNEX_COROUTINE_FIBERS 1
#endif
#endif

#ifdef VARNEX_COROUTINE_FIBERS
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

namespace platform {

namespace {

// The coroutine whose function starts on the next switch into a fresh stack.
thread_local Coroutine* startingCoroutine = nullptr;

// The stack of the last coroutine that ended, kept for the next: a page read runs on one,
// and mapping and unmapping one each time costs more than reading a small page.
struct SpareCoroutineStack {
    void* mapping = nullptr;
    std::size_t bytes = 0;
    ~SpareCoroutineStack() {
        if (mapping) munmap(mapping, bytes);
    }
};
thread_local SpareCoroutineStack spareCoroutineStack;

void startSwitch(void** fakeStackSave, const void* bottom, std::size_t size) {
#ifdef VARNEX_COROUTINE_FIBERS
    __sanitizer_start_switch_fiber(fakeStackSave, bottom, size);
#else
    (void)fakeStackSave, (void)bottom, (void)size;
#endif
}

void finishSwitch(void* fakeStackSave, const void** oldBottom, std::size_t* oldSize) {
#ifdef VARNEX_COROUTINE_FIBERS
    __sanitizer_finish_switch_fiber(fakeStackSave, oldBottom, oldSize);
#else
    (void)fakeStackSave, (void)oldBottom, (void)oldSize;
#endif
}

}  // namespace

struct Coroutine::Switch {
    ucontext_t caller{};
    ucontext_t own{};
    void* mapping = nullptr;  // the guard page, then the stack
    std::size_t mappingBytes = 0;
    std::size_t guardBytes = 0;
    // The resumer's stack, told to the sanitizer when switching back to it.
    const void* callerBottom = nullptr;
    std::size_t callerSize = 0;

    char* stackBottom() const { return static_cast<char*>(mapping) + guardBytes; }
    std::size_t stackBytes() const { return mappingBytes - guardBytes; }

    void mapStack() {
        guardBytes = std::size_t(sysconf(_SC_PAGESIZE));
        mappingBytes = guardBytes + kStackBytes;
        if (spareCoroutineStack.mapping) {
            mapping = std::exchange(spareCoroutineStack.mapping, nullptr);
            return;
        }
        mapping = mmap(nullptr, mappingBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK,
                       -1, 0);
        if (mapping == MAP_FAILED) {
            mapping = nullptr;
            throw std::bad_alloc();
        }
        // Stacks grow down: a frame past the end faults on the guard instead of writing on.
        if (mprotect(mapping, guardBytes, PROT_NONE) != 0) {
            releaseStack();
            throw std::bad_alloc();
        }
    }

    void releaseStack() {
        if (!mapping) return;
#ifdef VARNEX_COROUTINE_FIBERS
        // The frames that switched away for good never returned: their guards would stay
        // marked on whatever uses this memory next.
        __asan_unpoison_memory_region(stackBottom(), stackBytes());
#endif
        if (!spareCoroutineStack.mapping) {
            spareCoroutineStack.mapping = std::exchange(mapping, nullptr);
            spareCoroutineStack.bytes = mappingBytes;
            return;
        }
        munmap(mapping, mappingBytes);
        mapping = nullptr;
    }
};

Coroutine::Coroutine(std::function<void(Coroutine&)> body) : body_(std::move(body)) {}

Coroutine::~Coroutine() {
    // A function stopped in the middle would leave what its frames hold: its owner ends it.
    if (started_ && !ended_) std::abort();
    if (switch_) switch_->releaseStack();
}

bool Coroutine::resume() {
    if (ended_) return false;
    if (running_) std::abort();  // from inside itself
    if (!started_) {
        switch_ = std::make_unique<Switch>();
        switch_->mapStack();
        if (getcontext(&switch_->own) != 0) throw std::bad_alloc();
        switch_->own.uc_stack.ss_sp = switch_->stackBottom();
        switch_->own.uc_stack.ss_size = switch_->stackBytes();
        switch_->own.uc_link = nullptr;  // the function never returns through it
        makecontext(&switch_->own, &Coroutine::enter, 0);
        started_ = true;
        startingCoroutine = this;
    }
    running_ = true;
    switchIn();
    running_ = false;
    // The sanitizer clears its record of the whole stack a context names on every switch
    // into it, the guards of the frames waiting there with it: once, on the first, is all
    // it needs (the switches tell it the rest).
    switch_->own.uc_stack.ss_size = 0;
    if (!ended_) return true;
    switch_->releaseStack();
    body_ = nullptr;
    if (thrown_) std::rethrow_exception(std::exchange(thrown_, nullptr));
    return false;
}

void Coroutine::yield() {
    if (!running_) std::abort();  // only from inside the function
    switchOut();
}

void Coroutine::switchIn() {
    void* fakeStack = nullptr;
    startSwitch(&fakeStack, switch_->stackBottom(), switch_->stackBytes());
    swapcontext(&switch_->caller, &switch_->own);
    finishSwitch(fakeStack, nullptr, nullptr);
}

void Coroutine::switchOut() {
    // Leaving for good, the sanitizer lets go of this stack's own bookkeeping (no save).
    void* fakeStack = nullptr;
    startSwitch(ended_ ? nullptr : &fakeStack, switch_->callerBottom, switch_->callerSize);
    swapcontext(&switch_->own, &switch_->caller);
    finishSwitch(fakeStack, &switch_->callerBottom, &switch_->callerSize);
}

void Coroutine::enter() {
    Coroutine* self = std::exchange(startingCoroutine, nullptr);
    finishSwitch(nullptr, &self->switch_->callerBottom, &self->switch_->callerSize);
    // Nothing may leave this frame but the switch below: what the function lets out is
    // handed to the resumer.
    try {
        self->body_(*self);
    } catch (...) {
        self->thrown_ = std::current_exception();
    }
    self->ended_ = true;
    self->switchOut();
    std::abort();  // never resumed once ended
}

}  // namespace platform

#undef VARNEX_COROUTINE_FIBERS
