/*
 * Reads one Twitter XML reply with a libxml2 text reader and hands the records it builds to a
 * weakly held delegate. run() first checks the bytes for a readable encoding, emptiness and the
 * shared input limits. It then creates the reader, calls parse(), and reports either success with
 * parsedObjects_ or an error. Every node passes through read(), which counts namespace
 * declarations at each element start and stops all reading once their bound is passed. The status,
 * user and hash record readers choose a typed reader for each field, and each typed reader takes
 * its text from _nodeValue.
 */
#include "src/share/twitter/rv_twitter_libxml_parser.h"

#include <libxml/xmlreader.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <ctime>

#include "platform/foundation/xml_input_limits.h"
#include "platform/foundation/xml_parser.h"
#include "platform/foundation/xml_readable_text.h"
#include "src/share/twitter/rv_twitter_types.h"

namespace {

// The reader's options: no error or warning output, blank nodes and CDATA nodes folded
// away, and never the network. The tree keeps its own copies of names and text, so that IDs
// and short texts stay out of the reader's dictionary (see xml_document_parsing.cpp).
constexpr int kReaderOptions = XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOBLANKS | XML_PARSE_NOCDATA |
                               XML_PARSE_NONET | XML_PARSE_NODICT;

// Replaces every `from` (ASCII letters matched case-insensitively) by `to`.
std::string replaceIgnoringCase(std::string text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    // Scans once from left to right. At each position the whole `from` is compared with the
    // lowercased text, so `from` must be given in lowercase, as both callers do. A match is
    // written as `to` and skipped; any other byte is copied. For example, "1 &LT; 2" with "&lt;"
    // gives "1 < 2".
    for (std::size_t i = 0; i < text.size();) {
        // A match is tried only while `from` still fits in the rest of the text, so the inner loop
        // never reads past the end.
        bool match = i + from.size() <= text.size();
        for (std::size_t k = 0; match && k < from.size(); ++k)
            match = std::tolower(static_cast<unsigned char>(text[i + k])) == from[k];
        if (match) {
            out += to;
            i += from.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

// "Wed Aug 27 13:08:45 +0000 2008" as a UTC time, read without the process locale.
std::optional<platform::Date> readTwitterDate(std::string_view text) {
    static constexpr std::array<std::string_view, 7> kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Reads exactly `digits` decimal digits starting at `at` into `out`. It returns false if they
    // run past the end or any of them is not a digit, so " 7" in a two-digit field fails.
    auto number = [&](std::size_t at, std::size_t digits, int& out) {
        if (at + digits > text.size()) return false;
        out = 0;
        for (std::size_t i = at; i < at + digits; ++i) {
            if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
            out = out * 10 + (text[i] - '0');
        }
        return true;
    };
    // "Www Mmm dd hh:mm:ss +0000 yyyy"
    if (text.size() != 30 || text[3] != ' ' || text[7] != ' ' || text[10] != ' ' || text[13] != ':' ||
        text[16] != ':' || text.substr(19, 7) != " +0000 ")
        return std::nullopt;
    bool day = false;
    for (auto d : kDays) day |= text.substr(0, 3) == d;
    // Month index 0 to 11, as tm_mon takes it: "Aug" gives 7.
    int month = -1;
    for (std::size_t m = 0; m < kMonths.size(); ++m)
        if (text.substr(4, 3) == kMonths[m]) month = int(m);
    std::tm tm{};
    int mday, hour, minute, second, year;
    if (!day || month < 0 || !number(8, 2, mday) || !number(11, 2, hour) || !number(14, 2, minute) ||
        !number(17, 2, second) || !number(26, 4, year))
        return std::nullopt;
    // Hour, minute and second are runs of digits, so only upper bounds are needed. A second of 60
    // is allowed for a leap second.
    if (mday < 1 || mday > 31 || hour > 23 || minute > 59 || second > 60) return std::nullopt;
    // tm counts years from 1900, so 2008 is stored as 108.
    tm.tm_year = year - 1900;
    tm.tm_mon = month;
    tm.tm_mday = mday;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // timegm reads tm as UTC, which matches the only offset accepted above (+0000) and keeps the
    // local time zone out of the result.
    return platform::Date{double(timegm(&tm))};
}

}  // namespace

RVTwitterLibXMLParser::RVTwitterLibXMLParser(std::shared_ptr<const platform::Data> xml, std::weak_ptr<RVTwitterParserDelegate> delegate,
                                             std::string identifier, int requestType, int responseType,
                                             std::optional<platform::URL> url)
    : delegate_(std::move(delegate)),
      identifier_(std::move(identifier)),
      requestType_(requestType),
      responseType_(responseType),
      url_(std::move(url)),
      xml_(std::move(xml)) {}

RVTwitterLibXMLParser::~RVTwitterLibXMLParser() {
    // run() frees its own reader and clears reader_, so this frees only a reader left behind when
    // run() did not get that far.
    if (reader_) xmlFreeTextReader(reader_);
}

bool RVTwitterLibXMLParser::run() {
    static const platform::Data kNone;
    // A null xml_ is read as an empty document, which then fails below as an empty one.
    const platform::Data& xml = xml_ ? *xml_ : kNone;
    // The reader takes the length as an int, so a larger reply returns false with nothing
    // reported. A reader that cannot be created does the same below.
    if (xml.size() > std::size_t(INT_MAX)) return false;
    // What the reader reads, in an encoding the checks read as it does; a reply past the
    // bounds every reader of XML from outside keeps (xml_input_limits.h) is not read.
    std::string_view document(reinterpret_cast<const char*>(xml.data()), xml.size());
    platform::XMLReadableText readable = platform::xmlReadableText(document, std::nullopt);
    // An unreadable encoding is reported to the delegate as an error. run() still returns true, as
    // it does for every failure it reports.
    if (readable.isUnreadable) {
        _parsingErrorOccurred(platform::Error::withDescription(platform::kXMLParserErrorDomain,
                                                               platform::kXMLUnreadableEncodingError,
                                                               "The document's encoding is not one that can be read"));
        return true;
    }
    std::string_view text = readable.bytes(document);
    // Nothing to read, as the reply came or once converted: a failure, as the event-driven
    // parsers report it, and never a pointer to nothing handed to the checks or the reader.
    if (text.empty()) {
        _parsingErrorOccurred(platform::Error::withDescription(
            platform::kXMLParserErrorDomain, platform::xml_parser_error::kDocumentEmptyError, "Document is empty"));
        return true;
    }
    // The shared bounds are checked on the exact text the reader will get, after any conversion. A
    // refusal carries its own code and description.
    if (auto refusal = platform::xmlInputRefusal(text)) {
        _parsingErrorOccurred(
            platform::Error::withDescription(platform::kXMLParserErrorDomain, refusal->code, refusal->description));
        return true;
    }
    // base lives until the end of run(), past the call that takes its c_str(). With no URL, the
    // reader is given no base.
    std::string base = url_ ? url_->absoluteString() : std::string();
    // Converted text is passed to the reader as UTF-8, with the document's own encoding
    // declaration ignored.
    reader_ = xmlReaderForMemory(text.data(), int(text.size()), url_ ? base.c_str() : nullptr,
                                 readable.isConverted ? "UTF-8" : nullptr,
                                 readable.isConverted ? kReaderOptions | XML_PARSE_IGNORE_ENC : kReaderOptions);
    if (!reader_) return false;
    parse();
    xmlFreeTextReader(reader_);
    reader_ = nullptr;
    // stopped_ is set only by read(), when namespace declarations pass their bound. In that case
    // parsedObjects_ is never delivered.
    if (stopped_)
        _parsingErrorOccurred(platform::Error::withDescription(
            platform::kXMLParserErrorDomain, platform::kXMLTooManyNamespacesError, platform::XMLNamespaceScope::description()));
    else
        _parsingDidEnd();
    return true;
}

bool RVTwitterLibXMLParser::read() {
    // After a stop, the end of the input or a reader error, this and every later call return
    // false, which ends the callers' loops.
    if (!reader_ || stopped_ || xmlTextReaderRead(reader_) != 1) return false;
    // Only element starts count toward the namespace bound. End tags, text and other nodes pass
    // straight through.
    if (!atElementStart()) return true;
    // The namespace declarations in scope (xml_input_limits.h): past the bound the reading
    // ends, and fails.
    std::size_t declarations = 0;
    if (xmlNodePtr node = xmlTextReaderCurrentNode(reader_))
        for (xmlNsPtr ns = node->nsDef; ns; ns = ns->next) ++declarations;
    int depth = xmlTextReaderDepth(reader_);
    // A depth of -1, the reader's error value, is taken as 0 rather than being wrapped to a huge
    // size_t.
    if (namespaces_.elementStarts(std::size_t(std::max(depth, 0)), declarations)) return true;
    // The stop is permanent: from here on read() refuses every call, and run() reports the
    // failure.
    stopped_ = true;
    return false;
}

bool RVTwitterLibXMLParser::atElementStart() const {
    return xmlTextReaderNodeType(reader_) == XML_READER_TYPE_ELEMENT;
}

bool RVTwitterLibXMLParser::atElementEnd() const {
    return xmlTextReaderNodeType(reader_) == XML_READER_TYPE_END_ELEMENT;
}

bool RVTwitterLibXMLParser::isEmptyElement() const { return xmlTextReaderIsEmptyElement(reader_) == 1; }

std::string_view RVTwitterLibXMLParser::nodeName() const {
    const xmlChar* name = xmlTextReaderConstName(reader_);
    return name ? std::string_view(reinterpret_cast<const char*>(name)) : std::string_view();
}

std::optional<std::string_view> RVTwitterLibXMLParser::_nodeValue() {
    // An empty element such as <text/> has no text, so this returns nullopt without reading
    // further.
    if (isEmptyElement()) return std::nullopt;
    bool found = false;
    // Reads on to the element's end tag. Each text or CDATA node overwrites nodeText_, so the last
    // one wins. A failing read() also ends the loop.
    while (read()) {
        int type = xmlTextReaderNodeType(reader_);
        if (type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA) {
            const xmlChar* text = xmlTextReaderConstValue(reader_);
            nodeText_.assign(text ? reinterpret_cast<const char*>(text) : "");
            found = true;
        } else if (type == XML_READER_TYPE_END_ELEMENT) {
            break;
        }
    }
    // The view points into nodeText_ and holds only until the next call. An element such as
    // <text></text> that reaches its end tag with no text gives nullopt.
    return found ? std::optional<std::string_view>(nodeText_) : std::nullopt;
}

std::optional<platform::Value> RVTwitterLibXMLParser::_nodeValueAsString() {
    auto text = _nodeValue();
    if (!text) return std::nullopt;
    // Text without '&' is kept as it is. Otherwise every "&gt;" and then every "&lt;", in any
    // letter case, becomes > or <, so "a &GT; b" gives "a > b".
    if (text->find('&') == std::string_view::npos) return platform::Value(*text);
    return platform::Value(replaceIgnoringCase(replaceIgnoringCase(std::string(*text), "&gt;", ">"), "&lt;", "<"));
}

std::optional<platform::Value> RVTwitterLibXMLParser::_nodeValueAsInt() {
    auto text = _nodeValue();
    if (!text) return std::nullopt;
    // Ids outgrew 32 bits long ago: the whole 64-bit value.
    return platform::Value(platform::stringLongLongValue(*text));
}

std::optional<platform::Value> RVTwitterLibXMLParser::_nodeValueAsBool() {
    auto text = _nodeValue();
    if (!text) return std::nullopt;
    // Only the exact text "true" is true. "TRUE", "1" and anything else are false.
    return platform::Value(*text == "true");
}

std::optional<platform::Value> RVTwitterLibXMLParser::_nodeValueAsDate() {
    auto text = _nodeValue();
    if (!text) return std::nullopt;
    auto date = readTwitterDate(*text);
    // A date not in the exact reply format gives no value, the same as a missing one.
    if (!date) return std::nullopt;
    return platform::Value(*date);
}

void RVTwitterLibXMLParser::addSourceTo(platform::Value& record) const {
    // Tags a record with the request type that produced it. In this file only status records are
    // tagged.
    record.set(kRVTwitterSourceRequestTypeKey, requestType_);
}

std::optional<platform::Value> RVTwitterLibXMLParser::_statusDictionaryForNodeWithName(std::string_view name) {
    // The field reader is chosen by element name. A nested "user" element becomes a whole user
    // record, the three id fields become 64-bit integers, and any unlisted name is read as text.
    auto record = readRecord(name, [this](std::string_view key) -> std::optional<platform::Value> {
        if (key == "user") return _userDictionaryForNodeWithName(key);
        if (key == "id" || key == "in_reply_to_user_id" || key == "in_reply_to_status_id") return _nodeValueAsInt();
        if (key == "created_at") return _nodeValueAsDate();
        if (key == "truncated" || key == "favorited") return _nodeValueAsBool();
        return _nodeValueAsString();
    });
    if (record) addSourceTo(*record);
    return record;
}

std::optional<platform::Value> RVTwitterLibXMLParser::_userDictionaryForNodeWithName(std::string_view name) {
    return readRecord(name, [this](std::string_view key) -> std::optional<platform::Value> {
        if (key == "id" || key == "followers_count" || key == "friends_count" || key == "favourites_count" ||
            key == "statuses_count")
            return _nodeValueAsInt();
        if (key == "protected") return _nodeValueAsBool();
        return _nodeValueAsString();
    });
}

std::optional<platform::Value> RVTwitterLibXMLParser::_hashDictionaryForNodeWithName(std::string_view name) {
    return readRecord(name, [this](std::string_view key) -> std::optional<platform::Value> {
        // The three rate-limit fields are read as integers, and every other name as text.
        if (key == "hourly-limit" || key == "remaining-hits" || key == "reset-time-in-seconds") return _nodeValueAsInt();
        return _nodeValueAsString();
    });
}

void RVTwitterLibXMLParser::_parsingDidEnd() {
    // With no live delegate, nothing is reported. The records go out under this parser's
    // identifier and response type.
    if (auto delegate = delegate_.lock())
        delegate->parsingSucceededForRequestOfResponseTypeWithParsedObjects(identifier_, responseType_, parsedObjects_);
}

void RVTwitterLibXMLParser::_parsingErrorOccurred(const platform::Error& error) {
    if (auto delegate = delegate_.lock())
        delegate->parsingFailedForRequestOfResponseTypeWithError(identifier_, responseType_, error);
}
