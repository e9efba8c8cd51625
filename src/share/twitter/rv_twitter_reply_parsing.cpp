/*
 * Picks the parser pair for a response type and runs the member of the chosen family. The second
 * overload wraps bytes it owns in a shared pointer and calls the first. Results and errors go to
 * the delegate, not to the return value.
 */
#include "src/share/twitter/rv_twitter_reply_parsing.h"

#include "src/share/twitter/rv_twitter_libxml_parsers.h"
#include "src/share/twitter/rv_twitter_types.h"
#include "src/share/twitter/rv_twitter_xml_parsers.h"

namespace {

// The factory's result is dropped, because every outcome reaches the delegate; true means only
// that a parser ran. The URL is used by the streaming family only.
template <typename EventParser, typename StreamingParser>
bool run(RVTwitterParserFamily family, std::shared_ptr<const platform::Data> xml, std::weak_ptr<RVTwitterParserDelegate> delegate,
         std::string identifier, int requestType, int responseType, std::optional<platform::URL> url) {
    if (family == RVTwitterParserFamily::EventDriven)
        EventParser::parserWithXML(std::move(xml), std::move(delegate), std::move(identifier), requestType, responseType);
    else
        StreamingParser::parserWithXML(std::move(xml), std::move(delegate), std::move(identifier), requestType,
                                       responseType, std::move(url));
    return true;
}

}  // namespace

bool parseTwitterReply(RVTwitterParserFamily family, std::shared_ptr<const platform::Data> xml, std::weak_ptr<RVTwitterParserDelegate> delegate,
                       std::string identifier, int requestType, int responseType, std::optional<platform::URL> url) {
    // Each singular and plural response type share one parser, which always yields an array of
    // records.
    switch (responseType) {
        case RVTwitterStatusesResponse:
        case RVTwitterStatusResponse:
            return run<RVTwitterStatusesParser, RVTwitterStatusesLibXMLParser>(
                family, std::move(xml), std::move(delegate), std::move(identifier), requestType, responseType, url);
        case RVTwitterUsersResponse:
        case RVTwitterUserResponse:
            return run<RVTwitterUsersParser, RVTwitterUsersLibXMLParser>(
                family, std::move(xml), std::move(delegate), std::move(identifier), requestType, responseType, url);
        case RVTwitterDirectMessagesResponse:
        case RVTwitterDirectMessageResponse:
            return run<RVTwitterMessagesParser, RVTwitterMessagesLibXMLParser>(
                family, std::move(xml), std::move(delegate), std::move(identifier), requestType, responseType, url);
        case RVTwitterMiscellaneousResponse:
            return run<RVTwitterMiscParser, RVTwitterMiscLibXMLParser>(
                family, std::move(xml), std::move(delegate), std::move(identifier), requestType, responseType, url);
        // Generic (6), image (7) and any int outside the enum run nothing.
        default:
            return false;
    }
}

bool parseTwitterReply(RVTwitterParserFamily family, platform::Data xml, std::weak_ptr<RVTwitterParserDelegate> delegate,
                       std::string identifier, int requestType, int responseType, std::optional<platform::URL> url) {
    // The bytes are moved into the shared buffer, so the parser reads them without copying them
    // again.
    return parseTwitterReply(family, std::make_shared<const platform::Data>(std::move(xml)), std::move(delegate),
                             std::move(identifier), requestType, responseType, std::move(url));
}
