// RVTwitterParserDelegate: where the Twitter response parsers report: the records parsed
// from one reply (an array of dictionaries), or the error that stopped the parse, with
// the connection identifier and response type they were made with.
#pragma once

#include <string>

#include "platform/foundation/error.h"
#include "platform/foundation/value.h"

class RVTwitterParserDelegate {
public:
    virtual ~RVTwitterParserDelegate() = default;
    virtual void parsingSucceededForRequestOfResponseTypeWithParsedObjects(const std::string& identifier,
                                                                          int responseType,
                                                                          const platform::Value& parsedObjects) = 0;
    virtual void parsingFailedForRequestOfResponseTypeWithError(const std::string& identifier, int responseType,
                                                               const platform::Error& error) = 0;
};
