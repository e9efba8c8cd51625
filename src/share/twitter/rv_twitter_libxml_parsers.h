// The four streaming Twitter response parsers (see rv_twitter_libxml_parser.h): each walks
// its list ("statuses", "users", "direct-messages") adding one typed record per item; the
// miscellaneous parser reads a "hash" of rate-limit numbers, or single text elements as
// one-entry dictionaries. Status and direct-message records carry
// "source_api_request_type"; user records do not.
//
// The factories answer null when no reader can be made over the bytes (nothing is then
// reported).
#pragma once

#include "src/share/twitter/rv_twitter_libxml_parser.h"

#define RV_TWITTER_LIBXML_PARSER(Name)                                                                           \
    class Name : public RVTwitterLibXMLParser {                                                                  \
    public:                                                                                                      \
        static std::shared_ptr<Name> parserWithXML(std::shared_ptr<const platform::Data> xml, std::weak_ptr<RVTwitterParserDelegate> d, \
                                                   std::string identifier, int requestType, int responseType,    \
                                                   std::optional<platform::URL> url);                            \
                                                                                                                 \
    protected:                                                                                                   \
        friend class RVTwitterLibXMLParser;                                                                      \
        using RVTwitterLibXMLParser::RVTwitterLibXMLParser;                                                      \
        void parse() override;                                                                                   \
    }

RV_TWITTER_LIBXML_PARSER(RVTwitterStatusesLibXMLParser);
RV_TWITTER_LIBXML_PARSER(RVTwitterUsersLibXMLParser);
RV_TWITTER_LIBXML_PARSER(RVTwitterMiscLibXMLParser);

class RVTwitterMessagesLibXMLParser : public RVTwitterLibXMLParser {
public:
    static std::shared_ptr<RVTwitterMessagesLibXMLParser> parserWithXML(std::shared_ptr<const platform::Data> xml,
                                                                        std::weak_ptr<RVTwitterParserDelegate> d,
                                                                        std::string identifier, int requestType,
                                                                        int responseType,
                                                                        std::optional<platform::URL> url);

protected:
    friend class RVTwitterLibXMLParser;
    using RVTwitterLibXMLParser::RVTwitterLibXMLParser;
    void parse() override;
    std::optional<platform::Value> _directMessageDictionaryForNodeWithName(std::string_view name);
};

#undef RV_TWITTER_LIBXML_PARSER
