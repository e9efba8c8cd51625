/*
 * Runs every regex string operation against a cached ICU matcher. rkl_performRegexOp takes an
 * RKLCacheLock, looks the pattern up with rkl_getCachedRegex, checks the capture index, and points
 * the matcher at the subject range with rkl_setRegexSubject. It then dispatches on the low four op
 * bits to the first-match, all-matches or replace routine, which fill one RKLRegexResult and
 * report through an ICU status or an RKLPendingFailure that is raised only after the lock scope
 * closes. Match positions are gathered as 32-bit ranges relative to the searched range and turned
 * into UTF-8 strings at the end. The slot's lastFindRange and lastMatchRange let a repeated
 * first-match query on the same range skip the search, and the routines that walk all matches
 * forget them first.
 */
#include "src/formats/regex_operation.h"

#include <unicode/uregex.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include "platform/foundation/exception.h"
#include "platform/foundation/format.h"
#include "src/formats/regex_errors.h"

namespace {

// Working storage that lives in the caller's frame up to N elements and moves to the heap
// beyond; the heap block goes with the list, before the operation returns. Elements are
// left uninitialised, so an unused stack block costs nothing.
template <class T, std::size_t N>
class RKLScratchList {
public:
    RKLScratchList() = default;
    // Copying is deleted because data_ points into this object's own inline_ block, so a copy
    // would point into the source's storage.
    RKLScratchList(const RKLScratchList&) = delete;
    RKLScratchList& operator=(const RKLScratchList&) = delete;

    T* data() { return data_; }
    const T* data() const { return data_; }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    // push writes without a bound check, so callers keep room() above what they are about to push;
    // rkl_ensureRoom does this for range lists.
    std::size_t room() const { return capacity_ - size_; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    void push(const T& v) { data_[size_++] = v; }
    // Growing past the old size leaves the new elements uninitialised; shrinking keeps the
    // capacity and any heap block.
    void resize(std::size_t n) {
        reserve(n);
        size_ = n;
    }
    // The old contents are copied before heap_ is reassigned, because reassigning frees the
    // previous heap block, which data_ may still point at. memcpy limits T to trivially copyable
    // types such as RKLRange32 and UChar.
    void reserve(std::size_t n) {
        if (n <= capacity_) return;
        std::unique_ptr<T[]> grown(new T[n]);
        if (size_) std::memcpy(grown.get(), data_, size_ * sizeof(T));
        heap_ = std::move(grown);
        data_ = heap_.get();
        capacity_ = n;
    }

private:
    // The frame block holds N elements and is never freed or reused once the list has moved to the
    // heap.
    T inline_[N];
    std::unique_ptr<T[]> heap_;
    T* data_ = inline_;
    std::size_t size_ = 0;
    std::size_t capacity_ = N;
};

// A range relative to the start of the searched range; location -1 for a capture group
// that did not take part in its match.
struct RKLRange32 {
    // The 32-bit fields match ICU's int32 indices. Offsets count UTF-16 units, not bytes.
    std::int32_t location;
    std::int32_t length;
};

// 2048 ranges in a 16 KB block before the heap is needed.
using RKLRangeList = RKLScratchList<RKLRange32, 2048>;
// Replacement output up to 32 KB in the frame; templates up to 1 KB.
using RKLOutputBuffer = RKLScratchList<UChar, 16384>;
using RKLTemplateBuffer = RKLScratchList<UChar, 512>;

// Used for any failing ICU status. The message reads "ICU regular expression error #N, " followed
// by ICU's error name. The user info carries the slot's pattern and options but no parse-error
// record.
void rkl_setICUFailure(RKLPendingFailure& pending, const RKLCacheSlot& slot, UErrorCode status) {
    pending.setException(RKLICURegexException,
                         platform::format("ICU regular expression error #%d, %s.", int(status), u_errorName(status)),
                         rkl_userInfoDictionary(slot.regex, slot.options, nullptr, status));
}

// base must already point at the start of the searched range. Both a group that took no part
// (location -1) and an empty match give an empty string. For example, r = {3, 2} converts units 3
// and 4 after base.
std::string rkl_string(const char16_t* base, RKLRange32 r) {
    if (r.location < 0 || r.length <= 0) return {};
    return platform::utf16ToUTF8(std::u16string_view(base + r.location, std::size_t(r.length)));
}

RKLRange32 rkl_group(URegularExpression* re, std::int32_t group, UErrorCode* status) {
    std::int32_t start = uregex_start(re, group, status);
    // ICU reports -1 for a group that did not take part in the match. That case becomes {-1, 0} so
    // callers can test location < 0.
    if (start < 0) return {-1, 0};
    return {start, uregex_end(re, group, status) - start};
}

void rkl_toUTF16(std::string_view text, RKLTemplateBuffer& out) {
    std::size_t n = text.size(), i = 0;
    out.resize(n);  // never fewer bytes than UTF-16 units
    // ASCII bytes map one to one onto UTF-16 units, so they are copied directly until the first
    // byte of 0x80 or above.
    for (; i < n && static_cast<unsigned char>(text[i]) < 0x80; ++i) out[i] = static_cast<unsigned char>(text[i]);
    if (i == n) return;
    // From the first non-ASCII byte on, the rest is converted as a whole and written after the
    // ASCII prefix. Then the size is cut to the units actually produced; for example, "a€" has 4
    // bytes and ends at 2 units.
    std::u16string rest = platform::utf8ToUTF16(text.substr(i));
    std::memcpy(out.data() + i, rest.data(), rest.size() * sizeof(UChar));
    out.resize(i + rest.size());
}

// Keeps room for one more match's ranges: when the free room falls to four places per
// capture group plus 12, grows to at least one and a half times the size, or to what the
// matches so far predict for the rest of the range.
void rkl_ensureRoom(RKLRangeList& list, std::int32_t captureCount, std::int32_t position, std::int32_t rangeLength) {
    // A match pushes at most captureCount + 1 ranges (split: the piece and its groups; default:
    // groups 0 to captureCount), so this margin always covers one more match. For example,
    // captureCount 2 gives a threshold of 20.
    std::size_t reserve = 4 * std::size_t(captureCount) + 12;
    if (list.room() > reserve) return;
    std::size_t grown = list.capacity() + list.capacity() / 2;
    // The prediction needs 0 < position < rangeLength, which avoids dividing by zero. Example:
    // size 2030, capacity 2048, start 1000 of 5000 gives room 18 ≤ 20, grown 3072, predicted 2030
    // + 2.03 × 4000 × 1.125 ≈ 11165, so 11165 is reserved.
    if (position > 0 && position < rangeLength) {
        double perUnit = double(list.size()) / double(position);
        std::size_t predicted = list.size() + std::size_t(perUnit * double(rangeLength - position) * 1.125);
        grown = std::max(grown, predicted);
    }
    // The floor of size + reserve + 1 makes room() exceed reserve after growing, even when the
    // capacity estimate is smaller.
    list.reserve(std::max(grown, list.size() + reserve + 1));
}

// Built inside the lock scope of rkl_performRegexOp from what rkl_setRegexSubject returned, and
// used only there.
struct RKLLocked {
    RKLCacheSlot* slot = nullptr;
    const RKLConversionBuffer* buffer = nullptr;
    // UTF-16 offsets into buffer->characters. ICU reports group positions relative to
    // range.location, which is added back when a result range is made.
    platform::Range range;
};

void rkl_firstMatch(const RKLRegexRequest& request, const RKLLocked& at, RKLRegexResult& result,
                    UErrorCode& status) {
    RKLCacheSlot& slot = *at.slot;
    URegularExpression* re = slot.icuRegex;
    bool matched;
    if (slot.lastFindRange == at.range) {
        // The matcher still holds the first match of this very range.
        matched = slot.lastMatchRange.found();
    } else {
        // The search starts at index 0 of the text rkl_setRegexSubject set on the matcher, which
        // is the start of the searched range.
        matched = uregex_find(re, 0, &status);
        if (U_FAILURE(status)) return;
        slot.lastFindRange = at.range;
        // Reset before the search result is stored, so a range with no match is remembered as
        // notFound and a repeat of the query answers false without searching.
        slot.lastMatchRange = platform::Range::notFound();
        if (matched) {
            RKLRange32 whole = rkl_group(re, 0, &status);
            slot.lastMatchRange = {std::size_t(whole.location), std::size_t(whole.length)};
        }
    }
    if (!matched) return;
    RKLRange32 r = rkl_group(re, request.capture, &status);
    // A group that took no part leaves result.range at notFound even though the pattern matched.
    if (U_FAILURE(status) || r.location < 0) return;
    result.range = {at.range.location + std::size_t(r.location), std::size_t(r.length)};
    // Range and Test answers need only result.range, so only the String answer converts text. An
    // empty match yields "" rather than no string.
    if (request.want == RKLRegexRequest::Want::String)
        result.string = rkl_string(at.buffer->characters + at.range.location, r);
}

void rkl_allMatches(const RKLRegexRequest& request, const RKLLocked& at, RKLRegexResult& result,
                    UErrorCode& status) {
    RKLCacheSlot& slot = *at.slot;
    URegularExpression* re = slot.icuRegex;
    const unsigned op = request.op & rkl_op::operationMask;
    const std::int32_t captureCount = slot.captureCount;
    const std::int32_t rangeLength = std::int32_t(at.range.length);

    // findNext moves the matcher off its first match, so the cached first-match state of
    // rkl_firstMatch must be dropped before the walk.
    rkl_forgetLastMatch(slot);
    RKLRangeList ranges;
    std::int32_t previousEnd = 0;
    std::size_t matches = 0;
    // Resetting to index 0 starts the walk at the beginning of the range, whatever search ran last
    // on this matcher.
    uregex_reset(re, 0, &status);
    while (U_SUCCESS(status) && uregex_findNext(re, &status)) {
        std::int32_t start = uregex_start(re, 0, &status);
        rkl_ensureRoom(ranges, captureCount, start, rangeLength);
        switch (op) {
            case rkl_op::componentsMatched:
                ranges.push(rkl_group(re, request.capture, &status));
                break;
            case rkl_op::split:
                // Split pushes the text between the previous match's end and this match's start,
                // then every capture group, so "(,)" on "a,b" gives "a", ",", "b".
                ranges.push({previousEnd, start - previousEnd});
                for (std::int32_t g = 1; g <= captureCount; ++g) ranges.push(rkl_group(re, g, &status));
                previousEnd = uregex_end(re, 0, &status);
                break;
            default:  // capture components of the first match, or of every match
                for (std::int32_t g = 0; g <= captureCount; ++g) ranges.push(rkl_group(re, g, &status));
                break;
        }
        ++matches;
        // The first-capture-components operation stops after one match, so its ranges are groups 0
        // to captureCount of that match.
        if (op == rkl_op::firstCaptureComponents) break;
    }
    if (U_FAILURE(status)) return;
    if (op == rkl_op::split) {
        // With no separator the whole range is the one piece ("abc" split on "," gives ["abc"]).
        // The tail is added only when text follows the last match: "a," gives ["a"], while ",a"
        // gives ["", "a"].
        if (matches == 0) {
            ranges.push({0, rangeLength});
        } else if (rangeLength > previousEnd) {
            ranges.push({previousEnd, rangeLength - previousEnd});
        }
    }

    const char16_t* base = at.buffer->characters + at.range.location;
    if (request.op & rkl_op::arrayOfArrays) {
        // Each match's groups occupy captureCount + 1 consecutive ranges, the layout the default
        // branch pushes.
        std::size_t perMatch = std::size_t(captureCount) + 1;
        result.arrays.reserve(matches);
        for (std::size_t m = 0; m < matches; ++m) {
            std::vector<std::string> groups;
            groups.reserve(perMatch);
            for (std::size_t g = 0; g < perMatch; ++g) groups.push_back(rkl_string(base, ranges[m * perMatch + g]));
            result.arrays.push_back(std::move(groups));
        }
    } else {
        result.strings.reserve(ranges.size());
        for (std::size_t i = 0; i < ranges.size(); ++i) result.strings.push_back(rkl_string(base, ranges[i]));
    }
}

// Appends every match's replacement and then the tail into `out`. Returns the status of the
// appends (U_BUFFER_OVERFLOW_ERROR when `out` was too small: `needed` then says how much
// is needed); a failure of the search comes back through `status`.
UErrorCode rkl_replaceInto(URegularExpression* re, const RKLTemplateBuffer& replacement, UChar* out,
                           std::int32_t capacity, std::int64_t& needed, std::size_t& count, UErrorCode& status) {
    UErrorCode appendStatus = U_ZERO_ERROR;
    UChar* dest = out;
    std::int32_t room = capacity;
    needed = 0;
    count = 0;
    // Resetting makes the second sizing pass repeat exactly the same walk from the start of the
    // range.
    uregex_reset(re, 0, &status);
    while (U_SUCCESS(status) && uregex_findNext(re, &status)) {
        ++count;
        // With an overflow status ICU keeps appending (counting only), so the size is known.
        needed += uregex_appendReplacement(re, replacement.data(), std::int32_t(replacement.size()), &dest, &room,
                                           &appendStatus);
        // Errors other than overflow, such as a bad group reference in the template, stop the walk
        // at once.
        if (U_FAILURE(appendStatus) && appendStatus != U_BUFFER_OVERFLOW_ERROR) return appendStatus;
    }
    // After a search failure the tail is not appended and the caller sees the failure through
    // status.
    if (U_FAILURE(status)) return appendStatus;
    needed += uregex_appendTail(re, &dest, &room, &appendStatus);
    return appendStatus;
}

void rkl_replace(const RKLRegexRequest& request, const RKLLocked& at, RKLRegexResult& result, UErrorCode& status,
                 RKLPendingFailure& pending) {
    RKLCacheSlot& slot = *at.slot;
    URegularExpression* re = slot.icuRegex;
    // The replace walk moves the matcher, so the remembered first match no longer holds.
    rkl_forgetLastMatch(slot);

    RKLTemplateBuffer replacement;
    rkl_toUTF16(request.replacement, replacement);
    const std::size_t searchLength = at.range.length;
    // The guard keeps the estimate below INT_MAX, since buffer sizes are handed to ICU as int32.
    if (searchLength / 2 + 2 * replacement.size() >= std::size_t(INT_MAX)) {
        pending.setException(platform::kRangeException, "Replacement string length exceeds INT_MAX.");
        return;
    }
    // The estimate is 1.5 times the searched length plus twice the template plus 16. For example,
    // 1000 units with a 10-unit template give 1536, which fits the 16384-unit frame block.
    std::size_t estimate = searchLength + searchLength / 2 + 2 * replacement.size() + 16;
    RKLOutputBuffer output;
    output.resize(std::min(estimate, std::size_t(INT_MAX - 1)));

    std::int64_t needed = 0;
    std::size_t count = 0;
    UErrorCode appendStatus =
        rkl_replaceInto(re, replacement, output.data(), std::int32_t(output.size()), needed, count, status);
    // On overflow the first pass has measured the whole output. For example, needed 20000 resizes
    // the buffer to 20001 units on the heap and runs the walk again.
    if (U_SUCCESS(status) && appendStatus == U_BUFFER_OVERFLOW_ERROR) {
        if (needed >= INT_MAX) {
            pending.setException(platform::kInternalInconsistencyException, "Replaced string length exceeds INT_MAX.");
            return;
        }
        output.resize(std::size_t(needed) + 1);
        std::int64_t neededAgain = 0;
        appendStatus =
            rkl_replaceInto(re, replacement, output.data(), std::int32_t(output.size()), neededAgain, count, status);
        // The second pass must fit and must measure the same length as the first; otherwise an
        // assertion is recorded and no result is produced.
        if (U_SUCCESS(status) && (appendStatus == U_BUFFER_OVERFLOW_ERROR || neededAgain != needed)) {
            RKL_RECORD_ASSERTION(pending, "The replaced text did not fit the size ICU asked for.");
            return;
        }
    }
    if (U_FAILURE(status)) return;
    if (U_FAILURE(appendStatus)) {
        status = appendStatus;  // e.g. a template naming a group the pattern does not have
        return;
    }

    result.count = count;
    // Zero output units, for example when every character was replaced by an empty template, gives
    // an empty string rather than no string.
    if (needed == 0) {
        result.string = std::string();
    } else if (count == 0 && std::size_t(needed) == searchLength) {
        // Nothing replaced: the searched text itself (the receiver's own bytes when that is all of it).
        result.string = at.range.location == 0 && searchLength == at.buffer->length
                            ? std::string(request.subject)
                            : rkl_string(at.buffer->characters + at.range.location,
                                         {0, std::int32_t(searchLength)});
    } else {
        // output holds exactly needed UTF-16 units, with the tail included.
        result.string = platform::utf16ToUTF8(std::u16string_view(output.data(), std::size_t(needed)));
    }
    // Only in-place calls with at least one replacement get here. The cached data for this subject
    // is dropped while the lock is still held, because the receiver's text changes once the lock
    // is released.
    if ((request.op & rkl_op::inPlace) && count != 0) rkl_flushCachedSubjectLocked(request.subject);
}

// Used only for ICU warning statuses: a warning becomes an error object only when the operation
// produced no result. Replace counts as empty only when it has no string at all.
bool rkl_producedNothing(unsigned op, const RKLRegexResult& r) {
    switch (op) {
        case rkl_op::firstMatch: return !r.range.found();
        case rkl_op::replace: return !r.string;
        default: return r.strings.empty() && r.arrays.empty();
    }
}

}  // namespace

RKLRegexResult rkl_performRegexOp(const RKLRegexRequest& request) {
    // Cleared up front so a caller's error pointer holds nothing after a call that succeeds.
    platform::Error::clear(request.error);
    RKLRegexResult result;
    RKLPendingFailure pending;
    const unsigned op = request.op & rkl_op::operationMask;
    // A local copy is handed to rkl_setRegexSubject and later used to locate the in-place edit in
    // the receiver.
    platform::Range range = request.range;
    {
        // Every use of the slot and its conversion buffer stays inside this scope. Failures are
        // only recorded here and raised after the scope closes.
        RKLCacheLock lock;
        RKLCacheSlot* slot = rkl_getCachedRegex(request.regex, request.options, request.error, pending);
        if (slot) {
            if (slot->captureCount < 0) {
                RKL_RECORD_ASSERTION(pending, "A cached pattern has no capture count.");
            } else if ((op == rkl_op::firstMatch || op == rkl_op::componentsMatched) &&
                       (request.capture < 0 || request.capture > slot->captureCount)) {
                pending.setException(platform::kInvalidArgumentException, "The capture argument is not valid.");
            } else if (const RKLConversionBuffer* buffer =
                           rkl_setRegexSubject(*slot, request.subject, range, pending)) {
                RKLLocked at{slot, buffer, range};
                UErrorCode status = U_ZERO_ERROR;
                switch (op) {
                    case rkl_op::firstMatch: rkl_firstMatch(request, at, result, status); break;
                    case rkl_op::replace: rkl_replace(request, at, result, status, pending); break;
                    case rkl_op::split:
                    case rkl_op::componentsMatched:
                    case rkl_op::allCaptureComponents:
                    case rkl_op::firstCaptureComponents: rkl_allMatches(request, at, result, status); break;
                    default: RKL_RECORD_ASSERTION(pending, "Unknown regex operation."); break;
                }
                // After a failure the matcher's state is unknown, so the remembered match is
                // dropped before the exception is recorded.
                if (U_FAILURE(status)) {
                    rkl_forgetLastMatch(*slot);
                    rkl_setICUFailure(pending, *slot, status);
                } else if (status < U_ZERO_ERROR && !pending && rkl_producedNothing(op, result)) {
                    platform::Error::set(request.error, rkl_makeError(status, slot->regex, slot->options, nullptr,
                                                                      RKLUnexpectedStatusDescription));
                }
            }
        }
    }
    if (pending) {
        rkl_raisePending(pending, request.receiver);
        // When a failure was recorded, the result is whatever the routine had filled before it.
        return result;
    }

    // result.string covers only the searched range. Its UTF-16 bounds are turned into UTF-8 byte
    // offsets so that exactly that slice is replaced. For example, range {1, 2} in "héllo" maps to
    // bytes 1 to 4, because é takes two bytes.
    if ((request.op & rkl_op::inPlace) && result.count != 0 && request.mutableReceiver && result.string) {
        std::string& receiver = *request.mutableReceiver;
        std::size_t from = platform::utf8OffsetForUTF16Index(receiver, range.location);
        std::size_t to = platform::utf8OffsetForUTF16Index(receiver, range.location + range.length);
        // An index past the receiver's end clamps to its byte length, so the edit then reaches to
        // the end of the receiver.
        if (from == platform::NotFound) from = receiver.size();
        if (to == platform::NotFound) to = receiver.size();
        receiver.replace(from, to - from, *result.string);
    }
    return result;
}

std::int32_t rkl_captureCount(const RKLReceiver& receiver, std::string_view regex, std::uint32_t options,
                              platform::Error* error) {
    platform::Error::clear(error);
    RKLPendingFailure pending;
    std::int32_t count = -1;
    {
        RKLCacheLock lock;
        // Only the lookup needs the lock. A pattern that yields no slot leaves the count at -1.
        if (RKLCacheSlot* slot = rkl_getCachedRegex(regex, options, error, pending)) count = slot->captureCount;
    }
    // A recorded failure is raised after the lock is released; the count is still returned.
    if (pending) rkl_raisePending(pending, receiver);
    return count;
}
