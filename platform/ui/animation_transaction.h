// AnimationTransaction: groups the layer animations added between begin() and commit(), so
// they start together (the phone's animation transaction, begun and committed explicitly).
//
// Headless, a layer animation starts when it is added anyway; what the grouping changes is
// recorded: every layer animation added inside a transaction carries that transaction's
// number (RecordedAnimation::transaction, 0 outside any), so a test sees which animations
// were started as one. Transactions nest; the animations of nested ones belong to the
// outermost, which the last commit ends.
//
//   platform::AnimationTransaction::begin();
//   for (auto& v : views) v->layer().addAnimation(group, "");
//   platform::AnimationTransaction::commit();
//
// Main thread only.
#pragma once

namespace platform {

class AnimationTransaction {
public:
    static void begin();
    // A commit without a begin does nothing.
    static void commit();
    // The number of the open transaction (counting from 1 in the process), 0 when none is.
    static int current();
};

}  // namespace platform
