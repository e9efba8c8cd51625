/*
 * Keeps one process-wide nesting count. The outermost begin takes the next transaction number and
 * nested begins share that number. The commit that brings depth back to 0 resets current to 0;
 * last keeps counting.
 */
#include "platform/ui/animation_transaction.h"

namespace platform {

namespace {

struct TransactionState {
    int depth = 0;
    int current = 0;
    int last = 0;
};

TransactionState& transactionState() {
    static TransactionState s;  // main thread only
    return s;
}

}  // namespace

void AnimationTransaction::begin() {
    auto& s = transactionState();
    if (s.depth++ == 0) s.current = ++s.last;
}

void AnimationTransaction::commit() {
    auto& s = transactionState();
    if (s.depth == 0) return;
    if (--s.depth == 0) s.current = 0;
}

int AnimationTransaction::current() { return transactionState().current; }

}  // namespace platform
