#include "platform/ui/html_parse_in_slices.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cstring>

#include "platform/foundation/markup_attribute_scan.h"

namespace platform::html {

namespace {

// What the parser's reads are answered from.
struct SliceFeed {
    std::string_view text;
    const std::function<bool()>& goOn;
    std::size_t sliceBytes;
    std::size_t handed = 0;
    std::size_t nextLook;
    MarkupTagScanner scanner;
    bool crowded = false;
    bool stopped = false;

    SliceFeed(std::string_view t, const std::function<bool()>& g, std::size_t s)
        : text(t), goOn(g), sliceBytes(std::max<std::size_t>(s, 1)), nextLook(sliceBytes), scanner(t) {}
};

// The parser asks for up to `length` bytes; none (the end of the text) once told to stop.
int handSlice(void* context, char* buffer, int length) {
    SliceFeed& feed = *static_cast<SliceFeed*>(context);
    if (feed.stopped || feed.crowded || length <= 0) return 0;
    std::size_t count = std::min(std::size_t(length), feed.text.size() - feed.handed);
    if (count == 0) return 0;
    // Bytes of a slice after the first: looked at before the parser has any of them.
    if (feed.handed + count > feed.nextLook) {
        if (feed.goOn && !feed.goOn()) {
            feed.stopped = true;
            return 0;
        }
        feed.nextLook = ((feed.handed + count - 1) / feed.sliceBytes + 1) * feed.sliceBytes;
    }
    // Scanned before the parser sees them: what it was handed before held no tag past the
    // bound, so what it reads of a tag left open there stays within it too.
    feed.scanner.scanNext(count);
    if (feed.scanner.result().mostAttributesInOneTag > kMostAttributesInOneTag) {
        feed.crowded = true;
        return 0;
    }
    std::memcpy(buffer, feed.text.data() + feed.handed, count);
    feed.handed += count;
    return int(count);
}

}  // namespace

std::string crowdedTagRefusal() {
    return "a tag holds more than " + std::to_string(kMostAttributesInOneTag) + " attributes";
}

int pageParseOptions() {
    return HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET | HTML_PARSE_IGNORE_ENC;
}

SlicedParse parseInSlices(std::string_view utf8, const std::function<bool()>& goOn, std::size_t sliceBytes) {
    SlicedParse parsed;
    if (utf8.empty()) return parsed;
    SliceFeed feed(utf8, goOn, sliceBytes);
    parsed.doc = htmlReadIO(handSlice, nullptr, &feed, nullptr, "UTF-8", pageParseOptions());
    if (feed.crowded) {
        if (parsed.doc) xmlFreeDoc(parsed.doc);
        parsed.doc = nullptr;
        parsed.refusal = crowdedTagRefusal();
    }
    return parsed;
}

}  // namespace platform::html
