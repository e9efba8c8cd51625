/*
 * Keeps the process-wide regex cache: one RKLRegexCache that is never freed, holding the
 * compiled-pattern slots, the two UTF-16 conversion buffers and the spin lock. A request first
 * calls rkl_getCachedRegex to find or compile the pattern, then rkl_setRegexSubject to convert the
 * UTF-8 subject, check the range and hand the characters to ICU, all under RKLCacheLock. A failure
 * found under the lock is recorded in an RKLPendingFailure and raised by rkl_raisePending once the
 * lock is released. Slots point into buffers, so code that frees a buffer's storage first detaches
 * those slots, and generation numbers catch a buffer that is refilled in place. A memory-warning
 * observer empties the cache and never blocks on the lock.
 */
#include "src/formats/regex_cache.h"

#include <climits>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/foundation/exception.h"
#include "platform/foundation/format.h"
#include "platform/foundation/log.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "src/formats/regex_errors.h"

namespace {

// All cache state lives in this one object. lastCacheSlot is -1 when no slot is remembered.
// nextGeneration starts at 1, so a filled buffer never has generation 0, the mark of an empty one.
// compiles is atomic so that compileCount can read it without the lock.
struct RKLRegexCache {
    RKLSpinLock cacheSpinLock;
    std::array<RKLCacheSlot, RKLCacheSlotCount> rkl_cacheSlots;
    int lastCacheSlot = -1;
    RKLConversionBuffer fixedBuffer;
    RKLConversionBuffer dynamicBuffer;
    std::array<char16_t, RKLFixedBufferSize> fixedStorage{};
    std::unique_ptr<char16_t[]> dynamicStorage;
    std::size_t dynamicCapacity = 0;
    std::uint64_t nextGeneration = 1;
    std::atomic<std::uint64_t> compiles{0};
};

// Never destroyed: operations may still run while other static objects go away at exit.
RKLRegexCache& rkl_cache() {
    // A function-local static is initialised once, even when several threads make the first call
    // at the same time.
    static auto* cache = new RKLRegexCache;
    return *cache;
}

// What a slot's ICU pattern reads once its subject is forgotten, so that it never keeps a
// pointer into storage that has been freed or refilled.
const UChar rkl_emptyText[1] = {0};

// The empty text is set only when a pattern and a subject both exist. Every subject field is then
// reset, and setToRange goes back to notFound so that no stale range is taken as still set.
void rkl_clearSlotSubject(RKLCacheSlot& slot) {
    if (slot.icuRegex && slot.subjectBuffer) {
        UErrorCode status = U_ZERO_ERROR;
        uregex_setText(slot.icuRegex, rkl_emptyText, 0, &status);
    }
    slot.subjectBuffer = nullptr;
    slot.subjectGeneration = 0;
    slot.subjectHash = 0;
    slot.subjectLength = 0;
    slot.setToRange = platform::Range::notFound();
    rkl_forgetLastMatch(slot);
}

// The subject is cleared first, while icuRegex is still open, because clearing it calls
// uregex_setText on the pattern. Swapping with an empty string frees the pattern text's memory
// instead of only emptying it. A captureCount of -1 marks a slot with no compiled pattern.
void rkl_clearCacheSlot(RKLCacheSlot& slot) {
    rkl_clearSlotSubject(slot);
    if (slot.icuRegex) uregex_close(slot.icuRegex);
    slot.icuRegex = nullptr;
    slot.captureCount = -1;
    std::string().swap(slot.regex);
    slot.options = 0;
}

// Forgets the subject of every slot that reads from `buffer`, before its storage changes.
void rkl_detachSlotsFrom(const RKLConversionBuffer& buffer) {
    // Slots are matched by the buffer's address, so this catches a slot whatever generation of the
    // buffer it recorded.
    for (auto& slot : rkl_cache().rkl_cacheSlots)
        if (slot.subjectBuffer == &buffer) rkl_clearSlotSubject(slot);
}

// Slots are detached before the text and storage go, so no matcher is left reading freed
// characters. Generation 0 makes holds() fail for every subject. Only the dynamic buffer frees its
// storage; the fixed storage is part of the cache.
void rkl_clearBuffer(RKLConversionBuffer& buffer) {
    auto& cache = rkl_cache();
    rkl_detachSlotsFrom(buffer);
    std::string().swap(buffer.text);
    buffer.hash = 0;
    buffer.characters = nullptr;
    buffer.length = 0;
    buffer.generation = 0;
    if (&buffer == &cache.dynamicBuffer) {
        cache.dynamicStorage.reset();
        cache.dynamicCapacity = 0;
    }
}

// Counts leading bytes below 0x80, eight at a time, with memcpy avoiding unaligned reads. A word
// with any high bit set ends the fast loop, and the byte loop then finds the exact end. Example:
// for "abcdefgh\xC3\xA9" the first word passes (i = 8), and the tail loop stops at 0xC3, so the
// result is 8.
std::size_t asciiPrefixLength(std::string_view s) {
    const char* p = s.data();
    std::size_t n = s.size(), i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        if (word & 0x8080808080808080ULL) break;
    }
    while (i < n && static_cast<unsigned char>(p[i]) < 0x80) ++i;
    return i;
}

// Converts `subject` into the fixed buffer (fewer than RKLFixedBufferSize UTF-16 units) or
// the dynamic one (grown to fit). Invalid UTF-8 reads as U+FFFD, as everywhere else.
const RKLConversionBuffer* rkl_fillBuffer(std::string_view subject) {
    auto& cache = rkl_cache();
    // Each ASCII byte is exactly one UTF-16 unit, so only the rest goes through the converter.
    // units is the UTF-16 length: 2000 ASCII bytes followed by one 4-byte character give 2000 + 2
    // = 2002 units.
    std::size_t ascii = asciiPrefixLength(subject);
    std::u16string rest;
    if (ascii < subject.size()) rest = platform::utf8ToUTF16(subject.substr(ascii));
    std::size_t units = ascii + rest.size();

    // The buffer is chosen by UTF-16 units. In the example, 2002 units go to the fixed storage,
    // and 2048 or more would go to the dynamic storage.
    bool fixed = units < RKLFixedBufferSize;
    RKLConversionBuffer& buffer = fixed ? cache.fixedBuffer : cache.dynamicBuffer;
    char16_t* out;
    if (fixed) {
        out = cache.fixedStorage.data();
    } else {
        // The dynamic storage only grows, and always to exactly `units`. A shorter subject reuses
        // the larger block.
        if (cache.dynamicCapacity < units) {
            // Slots still pointing into the old storage are detached before it goes; refills
            // in place are caught by the generation.
            rkl_detachSlotsFrom(buffer);
            // The old block is freed before the new one is allocated, so the two are never held at
            // the same time.
            cache.dynamicStorage.reset();
            cache.dynamicStorage.reset(new char16_t[units]);
            cache.dynamicCapacity = units;
        }
        out = cache.dynamicStorage.get();
    }
    for (std::size_t i = 0; i < ascii; ++i) out[i] = static_cast<unsigned char>(subject[i]);
    if (!rest.empty()) std::memcpy(out + ascii, rest.data(), rest.size() * sizeof(char16_t));

    // The new generation makes holdsSubject fail for slots that set an earlier filling of this
    // buffer, even though the address is unchanged. Keeping the text lets holds() recognise the
    // same subject by value next time.
    buffer.text.assign(subject);
    buffer.hash = std::hash<std::string_view>{}(subject);
    buffer.characters = out;
    buffer.length = units;
    buffer.generation = cache.nextGeneration++;
    return &buffer;
}

// Each of the two unusual-unlock messages in ~RKLCacheLock is logged at most once per process.
std::once_flag forcedUnlockLogged;
std::once_flag notHeldLogged;

// The observer derives from enable_shared_from_this so that a retry can capture a weak_ptr. A
// retry that runs after the observer is gone does nothing.
class RKLLowMemoryWarningObserver : public std::enable_shared_from_this<RKLLowMemoryWarningObserver> {
public:
    // Never waits: the warning may come on a thread that is in the middle of an operation.
    void lowMemoryWarning(const platform::Notification& notification) {
        auto& lock = rkl_cache().cacheSpinLock;
        // When the lock is taken, the whole cache is emptied. When it is busy, the same call is
        // scheduled on the current run loop, and each busy retry schedules the next one.
        if (lock.try_lock()) {
            rkl_clearStringCacheLocked();
            lock.unlock();
            return;
        }
        std::weak_ptr<RKLLowMemoryWarningObserver> weak = weak_from_this();
        platform::RunLoop::current().performAfterDelay(this, "lowMemoryWarning:", 0.1, [weak, notification] {
            if (auto observer = weak.lock()) observer->lowMemoryWarning(notification);
        });
    }
};

// Runs before main, as the platform's load-time registration does.
[[maybe_unused]] const bool rkl_registeredAtLoad = rkl_RegisterForLowMemoryNotifications();

}  // namespace

// This is test-and-test-and-set. After a failed exchange the loop waits on relaxed loads, which do
// not write the flag, and tries the exchange again only once the flag reads clear. The first 63
// waits use the x86 pause hint (nothing on other targets), and later waits yield the thread. spins
// is not reset between rounds.
void RKLSpinLock::lock() {
    unsigned spins = 0;
    while (flag_.exchange(true, std::memory_order_acquire)) {
        while (flag_.load(std::memory_order_relaxed)) {
            if (++spins < 64) {
#if defined(__x86_64__) || defined(__i386__)
                __builtin_ia32_pause();
#endif
            } else {
                std::this_thread::yield();
            }
        }
    }
}

// Kind::None raises nothing. An exception gets the receiver prefix: isClass false, NSString and
// rangeOfRegex: give "*** -[NSString rangeOfRegex:]: " before the message. An assertion names only
// the last path component, so "src/formats/regex_cache.cpp" becomes "regex_cache.cpp", and a null
// function or file reads as empty.
void rkl_raisePending(const RKLPendingFailure& pending, const RKLReceiver& receiver) {
    if (pending.kind == RKLPendingFailure::Kind::Exception) {
        throw platform::Exception(pending.name,
                                  platform::format("*** %c[%@ %@]: %@", receiver.isClass ? '+' : '-',
                                                   receiver.className, receiver.selector, pending.message),
                                  pending.userInfo);
    }
    if (pending.kind == RKLPendingFailure::Kind::Assertion) {
        const char* file = pending.file ? pending.file : "";
        if (const char* slash = std::strrchr(file, '/')) file = slash + 1;
        platform::assertFailure(platform::format("*** Assertion failure in %s, %s:%d: %@",
                                                 pending.function ? pending.function : "", file, pending.line,
                                                 pending.message));
    }
}

// The count of exceptions already in flight is recorded before locking, so the destructor can tell
// whether an exception thrown inside this scope is unwinding it.
RKLCacheLock::RKLCacheLock() : uncaught_(std::uncaught_exceptions()) { rkl_cache().cacheSpinLock.lock(); }

// On a normal exit the lock is released. While unwinding, the destructor logs once and unlocks
// only if the flag is still set; if the flag is already clear, nothing is unlocked.
RKLCacheLock::~RKLCacheLock() {
    auto& lock = rkl_cache().cacheSpinLock;
    if (std::uncaught_exceptions() > uncaught_) {
        // Unwinding while the lock is recorded as held: never leave it taken.
        if (lock.isLocked()) {
            std::call_once(forcedUnlockLogged, [] {
                platform::log(
                    "[RegexKitLite] Unusual condition detected: Recorded that cacheSpinLock was locked, but for some "
                    "reason it was not unlocked.  Forcibly unlocking cacheSpinLock. Set a breakpoint at "
                    "rkl_debugCacheSpinLock to debug. This warning is only printed once.");
            });
            lock.unlock();
        } else {
            std::call_once(notHeldLogged, [] {
                platform::log(
                    "[RegexKitLite] Unusual condition detected: Recorded that cacheSpinLock was locked, but for some "
                    "reason it was not unlocked, yet cacheSpinLock is currently not locked? Set a breakpoint at "
                    "rkl_debugCacheSpinLock to debug. This warning is only printed once.");
            });
        }
        return;
    }
    lock.unlock();
}

RKLCacheSlot* rkl_getCachedRegex(std::string_view regex, std::uint32_t options, platform::Error* error,
                                 RKLPendingFailure& pending) {
    auto& cache = rkl_cache();
    // The fast path checks the slot that served the last request, comparing pattern and options
    // without hashing.
    if (cache.lastCacheSlot >= 0) {
        RKLCacheSlot& last = cache.rkl_cacheSlots[std::size_t(cache.lastCacheSlot)];
        if (last.icuRegex && last.options == options && last.regex == regex) return &last;
    }
    // lastCacheSlot is reset before the hashed lookup, so a failure below never leaves it naming a
    // slot that is being rebuilt.
    cache.lastCacheSlot = -1;

    // The cache is direct-mapped: a pattern has exactly one possible slot, its hash modulo 23. Two
    // patterns with the same index evict each other in turn.
    std::size_t index = std::hash<std::string_view>{}(regex) % RKLCacheSlotCount;
    RKLCacheSlot& slot = cache.rkl_cacheSlots[index];
    if (slot.icuRegex && slot.options == options && slot.regex == regex) {
        cache.lastCacheSlot = int(index);
        return &slot;
    }

    // A miss evicts whatever the slot held before the new pattern is compiled.
    rkl_clearCacheSlot(slot);
    std::u16string pattern = platform::utf8ToUTF16(regex);
    // ICU takes an int32_t length. A pattern that is too long is reported as a pending range
    // exception, not an error, and the slot stays cleared.
    if (pattern.size() >= std::size_t(INT_MAX)) {
        pending.setException(platform::kRangeException, "Regex string length exceeds INT_MAX");
        return nullptr;
    }
    // Pattern and options are stored before compiling. On failure, rkl_clearCacheSlot wipes them
    // again, so a null icuRegex still means an empty slot.
    slot.regex.assign(regex);
    slot.options = options;

    UParseError parseError{};
    parseError.line = -1;  // ICU leaves the record untouched for errors without a position
    UErrorCode status = U_ZERO_ERROR;
    slot.icuRegex = uregex_open(reinterpret_cast<const UChar*>(pattern.data()), std::int32_t(pattern.size()), options,
                                &parseError, &status);
    // The count is taken whether or not the compile succeeded.
    cache.compiles.fetch_add(1, std::memory_order_relaxed);
    // A pattern can backtrack for ever (or as good as): every matcher stops at a limit no
    // sane pattern reaches, and the time-out is reported as a failure while matching.
    if (U_SUCCESS(status)) uregex_setTimeLimit(slot.icuRegex, kMatchTimeLimitSteps, &status);
    if (U_SUCCESS(status)) slot.captureCount = uregex_groupCount(slot.icuRegex, &status);
    // A failure in opening the pattern, setting its time limit or counting its groups closes the
    // pattern, so a slot never keeps a pattern without its limit.
    if (U_FAILURE(status)) {
        rkl_clearCacheSlot(slot);
        platform::Error::set(error, rkl_makeError(status, regex, options, &parseError, RKLCompileErrorDescription));
        return nullptr;
    }
    cache.lastCacheSlot = int(index);
    return &slot;
}

const RKLConversionBuffer* rkl_setRegexSubject(RKLCacheSlot& slot, std::string_view subject, platform::Range& range,
                                               RKLPendingFailure& pending) {
    auto& cache = rkl_cache();
    // A conversion is reused when either buffer holds the same bytes, compared by value, so a
    // different string with equal contents skips conversion.
    const RKLConversionBuffer* buffer = cache.fixedBuffer.holds(subject)     ? &cache.fixedBuffer
                                        : cache.dynamicBuffer.holds(subject) ? &cache.dynamicBuffer
                                                                             : nullptr;
    if (!buffer) {
        // For well-formed UTF-8, each UTF-16 unit takes at least one byte, so only subjects of
        // INT_MAX bytes or more need the unit count.
        if (subject.size() >= std::size_t(INT_MAX) && platform::utf16Length(subject) >= std::size_t(INT_MAX)) {
            pending.setException(platform::kRangeException, "String length exceeds INT_MAX.");
            return nullptr;
        }
        buffer = rkl_fillBuffer(subject);
    }
    // The length is checked again on the buffer that was found or filled, because ICU takes an
    // int32_t length.
    std::size_t length = buffer->length;
    if (length >= std::size_t(INT_MAX)) {
        pending.setException(platform::kRangeException, "String length exceeds INT_MAX.");
        return nullptr;
    }
    if (range.length == SIZE_MAX) range.length = length;
    // Written so that no sum can wrap around.
    if (range.location > length || range.length > length - range.location) {
        pending.setException(platform::kRangeException, "Range or index out of bounds.");
        return nullptr;
    }

    // A slot that last saw another buffer, or an earlier filling of this one, takes the new
    // subject and forgets its range.
    if (!slot.holdsSubject(*buffer)) {
        slot.subjectBuffer = buffer;
        slot.subjectGeneration = buffer->generation;
        slot.subjectHash = buffer->hash;
        slot.subjectLength = buffer->text.size();
        slot.setToRange = platform::Range::notFound();
    }
    // ICU gets only the requested range, so its positions count from 0 at range.location. When the
    // same subject and range are already set, nothing changes and the last-match record is kept.
    if (slot.setToRange != range) {
        UErrorCode status = U_ZERO_ERROR;
        uregex_setText(slot.icuRegex, reinterpret_cast<const UChar*>(buffer->characters + range.location),
                       std::int32_t(range.length), &status);
        rkl_forgetLastMatch(slot);
        // On failure, setToRange stays notFound, so the next call sets the text again.
        if (U_FAILURE(status)) {
            slot.setToRange = platform::Range::notFound();
            pending.setException(RKLICURegexException,
                                 platform::format("ICU regular expression error #%d, %s.", int(status),
                                                  u_errorName(status)),
                                 rkl_userInfoDictionary(slot.regex, slot.options, nullptr, status));
            return nullptr;
        }
        slot.setToRange = range;
    }
    return buffer;
}

void rkl_clearStringCacheLocked() {
    auto& cache = rkl_cache();
    // Slots are cleared before buffers: each slot closes its matcher, and the buffers' own detach
    // pass then finds no slot still pointing at them.
    for (auto& slot : cache.rkl_cacheSlots) rkl_clearCacheSlot(slot);
    cache.lastCacheSlot = -1;
    rkl_clearBuffer(cache.fixedBuffer);
    rkl_clearBuffer(cache.dynamicBuffer);
}

// Subjects are matched by hash and byte length only, so another subject with the same hash and
// length is forgotten as well. Slots are checked apart from the buffers, because a slot can still
// record a subject that its buffer has since replaced.
void rkl_flushCachedSubjectLocked(std::string_view subject) {
    auto& cache = rkl_cache();
    std::size_t hash = std::hash<std::string_view>{}(subject);
    for (auto& slot : cache.rkl_cacheSlots)
        if (slot.subjectBuffer && slot.subjectHash == hash && slot.subjectLength == subject.size())
            rkl_clearSlotSubject(slot);
    for (RKLConversionBuffer* buffer : {&cache.fixedBuffer, &cache.dynamicBuffer})
        if (buffer->generation != 0 && buffer->hash == hash && buffer->text.size() == subject.size())
            rkl_clearBuffer(*buffer);
}

void rkl_clearStringCache() {
    // The lock is held for the call and released on return or on an exception.
    RKLCacheLock lock;
    rkl_clearStringCacheLocked();
}

void rkl_flushCachedRegexData(std::string_view subject) {
    RKLCacheLock lock;
    rkl_flushCachedSubjectLocked(subject);
}

bool rkl_RegisterForLowMemoryNotifications() {
    static std::atomic<bool> registered{false};
    bool expected = false;
    // The compare-exchange lets only the first call register, on whatever thread; later calls
    // return true at once.
    if (!registered.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) return true;
    // The shared_ptr itself is leaked, so the observer lives for the process, and the callback
    // holds only a weak_ptr to it.
    static auto* observer = new std::shared_ptr<RKLLowMemoryWarningObserver>(
        std::make_shared<RKLLowMemoryWarningObserver>());
    platform::NotificationCenter::defaultCenter().addObserver(
        *observer, RKLMemoryWarningNotificationName, nullptr,
        [weak = std::weak_ptr<RKLLowMemoryWarningObserver>(*observer)](const platform::Notification& n) {
            if (auto o = weak.lock()) o->lowMemoryWarning(n);
        });
    return true;
}

namespace rkl_testing {

std::size_t cachedRegexCount() {
    RKLCacheLock lock;
    std::size_t n = 0;
    for (const auto& slot : rkl_cache().rkl_cacheSlots)
        if (slot.icuRegex) ++n;
    return n;
}

// The count is read without the lock because it is atomic.
std::uint64_t compileCount() { return rkl_cache().compiles.load(std::memory_order_relaxed); }

bool conversionBufferHolds(std::string_view subject) {
    RKLCacheLock lock;
    return rkl_cache().fixedBuffer.holds(subject) || rkl_cache().dynamicBuffer.holds(subject);
}

// The spin lock is taken and released directly, without RKLCacheLock's unwinding checks.
CacheLockHolder::CacheLockHolder() { rkl_cache().cacheSpinLock.lock(); }
CacheLockHolder::~CacheLockHolder() { rkl_cache().cacheSpinLock.unlock(); }

}  // namespace rkl_testing
