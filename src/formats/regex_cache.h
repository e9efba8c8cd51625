// The process-wide state behind the regex string operations (regex_string.h):
//   - rkl_cacheSlots: 23 compiled ICU patterns, each found again by (pattern, options)
//     compared by value: first in lastCacheSlot, the slot that served the last request,
//     then in the slot chosen by the pattern's hash; a miss evicts that slot;
//   - each slot's subject: which conversion buffer (and which filling of it) was last
//     handed to ICU, over which range, and the last first-match search on it;
//   - fixedBuffer and dynamicBuffer: subjects are UTF-8, ICU reads UTF-16, so every
//     subject is converted into one of them (short subjects into the fixed storage, long
//     ones into storage grown to fit) and the conversion is reused while the same text is
//     searched again;
//   - cacheSpinLock, the one lock over all of it, held for the whole of each operation's
//     work on the cache (RKLCacheLock).
//
// Internal to the regex operations: the rkl_ routines here expect cacheSpinLock to be held
// unless they say "takes the lock". The cache lives for the process; clearStringCache and a
// memory warning ("UIApplicationDidReceiveMemoryWarningNotification") empty it. The
// memory-warning observer never waits for the lock: when it is busy, it tries again 0.1 s
// later on the posting thread's run loop.
//
// The rkl_testing queries at the end are for tests and diagnostics.
#pragma once

#include <unicode/uregex.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/foundation/error.h"
#include "platform/foundation/strings.h"
#include "platform/foundation/value.h"
#include "platform/ui/application.h"

// The platform's memory-warning notification, as the application object posts it.
inline constexpr const char* RKLMemoryWarningNotificationName = platform::kApplicationDidReceiveMemoryWarningNotification;

inline constexpr std::size_t RKLCacheSlotCount = 23;
// The most work one match may take, in ICU's steps (each about ten thousand backtracking
// states; around a second): far beyond any sane pattern, but a pattern that would loop for
// ever stops there with U_REGEX_TIME_OUT.
inline constexpr std::int32_t kMatchTimeLimitSteps = 5000;
// Subjects shorter than this many bytes (so fewer UTF-16 units) use the fixed buffer.
inline constexpr std::size_t RKLFixedBufferSize = 2048;

// A test-and-set lock: the critical sections are short, and the memory-warning observer
// needs a try that never blocks.
class RKLSpinLock {
public:
    void lock();
    bool try_lock() {
        return !flag_.load(std::memory_order_relaxed) && !flag_.exchange(true, std::memory_order_acquire);
    }
    void unlock() { flag_.store(false, std::memory_order_release); }
    bool isLocked() const { return flag_.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> flag_{false};
};

// One UTF-16 conversion of a UTF-8 subject. `generation` changes on every refill (0: empty),
// so a slot can tell whether the characters it handed ICU are still the ones it meant.
struct RKLConversionBuffer {
    std::string text;  // the subject converted, kept to recognise it again by value
    std::size_t hash = 0;
    const char16_t* characters = nullptr;
    std::size_t length = 0;  // UTF-16 units
    std::uint64_t generation = 0;

    bool holds(std::string_view subject) const {
        return generation != 0 && text.size() == subject.size() && text.compare(0, text.size(), subject) == 0;
    }
};

struct RKLCacheSlot {
    std::string regex;
    std::uint32_t options = 0;
    URegularExpression* icuRegex = nullptr;
    std::int32_t captureCount = -1;

    // The subject text currently set on icuRegex.
    const RKLConversionBuffer* subjectBuffer = nullptr;
    std::uint64_t subjectGeneration = 0;
    std::size_t subjectHash = 0;
    std::size_t subjectLength = 0;  // bytes of the UTF-8 subject
    platform::Range setToRange = platform::Range::notFound();   // the characters handed to ICU
    platform::Range lastFindRange = platform::Range::notFound();   // last first-match search...
    platform::Range lastMatchRange = platform::Range::notFound();  // ...and its match (relative), if any

    bool holdsSubject(const RKLConversionBuffer& buffer) const {
        return subjectBuffer == &buffer && subjectGeneration == buffer.generation;
    }
};

// An exception or an internal consistency failure found under the lock, raised or reported
// once the lock is released (rkl_raisePending).
struct RKLPendingFailure {
    enum class Kind { None, Exception, Assertion } kind = Kind::None;
    std::string name;     // exception name
    std::string message;  // reason (before the receiver prefix) or assertion description
    platform::Value userInfo;
    const char* function = nullptr;
    const char* file = nullptr;
    int line = 0;

    explicit operator bool() const { return kind != Kind::None; }
    void setException(std::string exceptionName, std::string reason, platform::Value info = {}) {
        kind = Kind::Exception;
        name = std::move(exceptionName);
        message = std::move(reason);
        userInfo = std::move(info);
    }
};
#define RKL_RECORD_ASSERTION(pending, description)                                                \
    do {                                                                                          \
        (pending).kind = RKLPendingFailure::Kind::Assertion;                                      \
        (pending).message = (description);                                                        \
        (pending).function = __func__;                                                            \
        (pending).file = __FILE__;                                                                \
        (pending).line = __LINE__;                                                                \
    } while (0)

// Who asked, for exception reasons "*** -[NSString rangeOfRegex:...]: ...".
struct RKLReceiver {
    bool isClass = false;
    const char* className = "NSString";
    const char* selector = "";
};

// Raises (or reports through the assertion handler) what was recorded; call with the lock
// released.
void rkl_raisePending(const RKLPendingFailure& pending, const RKLReceiver& receiver);

// Holds cacheSpinLock for a scope. Should an exception unwind through the scope with the
// lock still recorded as held, the lock is released with a one-time log line.
class RKLCacheLock {
public:
    RKLCacheLock();
    ~RKLCacheLock();
    RKLCacheLock(const RKLCacheLock&) = delete;
    RKLCacheLock& operator=(const RKLCacheLock&) = delete;

private:
    int uncaught_;
};

// The compiled pattern for (regex, options), compiling it on a miss. Null when it does not
// compile (`error` filled) or is too long (`pending` set).
RKLCacheSlot* rkl_getCachedRegex(std::string_view regex, std::uint32_t options, platform::Error* error,
                                 RKLPendingFailure& pending);

// Makes `subject` the slot's subject over `range` (a length of SIZE_MAX means "to the end";
// resolved in place). Returns the conversion buffer (ICU positions are then relative to
// range.location in its characters), or null with `pending` set for a bad range or length.
const RKLConversionBuffer* rkl_setRegexSubject(RKLCacheSlot& slot, std::string_view subject, platform::Range& range,
                                               RKLPendingFailure& pending);

// Forgets the last first-match search (any operation that moves the matcher calls this).
inline void rkl_forgetLastMatch(RKLCacheSlot& slot) {
    slot.lastFindRange = platform::Range::notFound();
    slot.lastMatchRange = platform::Range::notFound();
}

// Every slot, both buffers and lastCacheSlot emptied; the dynamic storage freed.
void rkl_clearStringCacheLocked();
// Forgets every cached reference to `subject` (slots and buffers of the same hash and length).
void rkl_flushCachedSubjectLocked(std::string_view subject);

// Takes the lock.
void rkl_clearStringCache();
void rkl_flushCachedRegexData(std::string_view subject);

// Registers the memory-warning observer with the default notification center, once per
// process; runs at load time.
bool rkl_RegisterForLowMemoryNotifications();

namespace rkl_testing {

// Slots holding a compiled pattern (takes the lock).
std::size_t cachedRegexCount();
// Patterns compiled since the process started.
std::uint64_t compileCount();
// Whether a conversion buffer holds `subject` (takes the lock).
bool conversionBufferHolds(std::string_view subject);

// Holds cacheSpinLock while it lives, as another thread's operation would.
class CacheLockHolder {
public:
    CacheLockHolder();
    ~CacheLockHolder();
    CacheLockHolder(const CacheLockHolder&) = delete;
    CacheLockHolder& operator=(const CacheLockHolder&) = delete;
};

}  // namespace rkl_testing
