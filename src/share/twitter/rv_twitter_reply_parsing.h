// The choice of parser by response type: statuses (0, 1), users (2, 3), direct messages
// (4, 5) and miscellaneous (8) replies each have their parser; generic (6) and image (7)
// replies are not parsed (false). The engine parses with the event-driven family; the
// streaming family answers the same dispatch.
//
//   parseTwitterReply(RVTwitterParserFamily::EventDriven, data, engine, identifier, 0, 1);
//
// Runs the parse to its end on the calling thread.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/data.h"
#include "platform/foundation/url.h"
#include "src/share/twitter/rv_twitter_parser_delegate.h"

enum class RVTwitterParserFamily { EventDriven, Streaming };

bool parseTwitterReply(RVTwitterParserFamily family, std::shared_ptr<const platform::Data> xml, std::weak_ptr<RVTwitterParserDelegate> delegate,
                       std::string identifier, int requestType, int responseType,
                       std::optional<platform::URL> url = std::nullopt);
// The same with bytes of its own.
bool parseTwitterReply(RVTwitterParserFamily family, platform::Data xml, std::weak_ptr<RVTwitterParserDelegate> delegate,
                       std::string identifier, int requestType, int responseType,
                       std::optional<platform::URL> url = std::nullopt);
