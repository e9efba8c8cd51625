// The engine's API operations: each one a path, a method, its parameters and the request
// and response types, sent through the one request builder.
#include "platform/foundation/strings.h"
#include "platform/foundation/url_escape.h"
#include "src/share/twitter/rv_twitter_engine.h"
#include "src/share/twitter/rv_twitter_types.h"

namespace {

// Longest update or direct-message text, counted in UTF-16 units by firstCharacters; longer text
// is cut, not refused.
constexpr std::size_t kMaxUpdateLength = 140;
// Longest location setLocation keeps, in the same units.
constexpr std::size_t kMaxLocationLength = 31;
// Count sent for followed timelines when the caller gives 0 or less; those operations always send
// a count.
constexpr int kDefaultFollowedCount = 20;

// The first `units` UTF-16 units of `text` (the platform's characters), never half a pair.
std::string firstCharacters(const std::string& text, std::size_t units) {
    // Example: "héllo" with 2 units has UTF-16 length 5, which is over 2. The UTF-8 offset of unit
    // 2 is 3 bytes (h plus the two-byte é), so the result is "hé".
    if (platform::utf16Length(text) <= units) return text;
    return text.substr(0, platform::utf8OffsetForUTF16Index(text, units));
}

// A user name or id goes into the path as one escaped segment, so it cannot reach another path.
std::string segment(const std::string& name) {
    // Escapes like _encodeString and also '#': "a/b#c" becomes "a%2Fb%23c". If escaping fails, the
    // name goes in unescaped.
    return platform::stringByAddingPercentEscapesUsingEncoding(name, platform::StringEncoding::UTF8, ";/?:@&=$+{}<>,#")
        .value_or(name);
}

std::string userPath(const char* plain, const char* perUser, const std::optional<std::string>& username) {
    // nullopt picks the plain path; "bob" with "favorites/" gives "favorites/bob.xml".
    return username ? std::string(perUser) + segment(*username) + ".xml" : plain;
}

void addNumber(RVTwitterParameters& parameters, const char* name, long long value) {
    // Only positive values are sent, so 0 or a negative leaves the parameter out; sendUpdate
    // relies on this to send no reply id.
    if (value > 0) parameters.emplace_back(name, std::to_string(value));
}

}  // namespace

RVTwitterIdentifier RVTwitterEngine::send(const char* method, const std::string& path,
                                          const RVTwitterParameters& parameters, int requestType, int responseType) {
    // A null method becomes nullopt, so the request keeps the default method. No body is passed
    // here; a POST still gets one holding just the source token.
    return _sendRequestWithMethodPathQueryParametersBodyRequestTypeResponseType(
        method ? std::optional<std::string>(method) : std::nullopt, path, parameters, std::nullopt, requestType,
        responseType);
}

// Parameters both in the query and, as a query string without "?", in the body.
RVTwitterIdentifier RVTwitterEngine::sendWithBody(const std::string& path, const RVTwitterParameters& parameters,
                                                  int requestType, int responseType) {
    // Example for sendUpdate("hi") with the default token: query "statuses/update.xml?status=hi"
    // and body "status=hi&source=rvtwitterengine".
    return _sendRequestWithMethodPathQueryParametersBodyRequestTypeResponseType(
        std::string("POST"), path, parameters, _queryStringWithBase(std::nullopt, parameters, false), requestType,
        responseType);
}

// --- statuses ---------------------------------------------------------------------------------

RVTwitterIdentifier RVTwitterEngine::sendUpdate(const std::optional<std::string>& status) {
    // Reply id 0 is left out by addNumber, so this is a plain update.
    return sendUpdateInReplyTo(status, 0);
}

RVTwitterIdentifier RVTwitterEngine::sendUpdateInReplyTo(const std::optional<std::string>& status,
                                                         std::int64_t updateID) {
    // Without a status nothing starts: the caller gets nullopt and the delegate hears nothing.
    if (!status) return std::nullopt;
    // Text over 140 units is cut to its first 140 before escaping.
    RVTwitterParameters parameters{{"status", firstCharacters(*status, kMaxUpdateLength)}};
    addNumber(parameters, "in_reply_to_status_id", updateID);
    return sendWithBody("statuses/update.xml", parameters, RVTwitterStatusSend, RVTwitterStatusResponse);
}

RVTwitterIdentifier RVTwitterEngine::deleteUpdate(std::int64_t updateID) {
    // A POST with no body of its own, so the body is only the source token. The reply is generic:
    // the delegate gets requestSucceeded on the response and no records.
    return send("POST", "statuses/destroy/" + std::to_string(updateID) + ".xml", {}, RVTwitterAccountRequest,
                RVTwitterGenericResponse);
}

RVTwitterIdentifier RVTwitterEngine::markUpdateAsFavorite(std::int64_t updateID, bool favorite) {
    // favorite picks the create or destroy path, e.g. 42 and true give "favorites/create/42.xml".
    // The reply is parsed as one status.
    return send("POST", std::string("favorites/") + (favorite ? "create" : "destroy") + "/" + std::to_string(updateID) +
                            ".xml",
                {}, RVTwitterAccountRequest, RVTwitterStatusResponse);
}

RVTwitterIdentifier RVTwitterEngine::getUpdate(std::int64_t updateID) {
    // The id goes into the path as written, without the positive-only rule of addNumber.
    return send(nullptr, "statuses/show/" + std::to_string(updateID) + ".xml", {}, RVTwitterStatuses,
                RVTwitterStatusResponse);
}

RVTwitterIdentifier RVTwitterEngine::getFavoriteUpdatesForStartingAtPage(const std::optional<std::string>& username,
                                                                         int page) {
    RVTwitterParameters parameters;
    // A page of 0 or less leaves the page parameter out.
    addNumber(parameters, "page", page);
    return send(nullptr, userPath("favorites.xml", "favorites/", username), parameters, RVTwitterStatuses,
                RVTwitterStatusesResponse);
}

RVTwitterIdentifier RVTwitterEngine::getRepliesStartingAtPage(int page) {
    RVTwitterParameters parameters;
    addNumber(parameters, "page", page);
    // Replies use their own request type, unlike the other status lists.
    return send(nullptr, "statuses/replies.xml", parameters, RVTwitterReplies, RVTwitterStatusesResponse);
}

RVTwitterIdentifier RVTwitterEngine::getPublicTimelineSinceID(std::int64_t updateID) {
    RVTwitterParameters parameters;
    // updateID 0 asks for the timeline without since_id.
    addNumber(parameters, "since_id", updateID);
    return send(nullptr, "statuses/public_timeline.xml", parameters, RVTwitterStatuses, RVTwitterStatusesResponse);
}

RVTwitterIdentifier RVTwitterEngine::getUserUpdatesArchiveStartingAtPage(int page) {
    RVTwitterParameters parameters;
    addNumber(parameters, "page", page);
    return send(nullptr, "account/archive.xml", parameters, RVTwitterStatuses, RVTwitterStatusesResponse);
}

RVTwitterIdentifier RVTwitterEngine::getUserTimelineForSinceIDStartingAtPageCount(
    const std::optional<std::string>& username, std::int64_t updateID, int page, int count) {
    RVTwitterParameters parameters;
    // since_id, page and count are each sent only when positive, in that order.
    addNumber(parameters, "since_id", updateID);
    addNumber(parameters, "page", page);
    addNumber(parameters, "count", count);
    return send(nullptr, userPath("statuses/user_timeline.xml", "statuses/user_timeline/", username), parameters,
                RVTwitterStatuses, RVTwitterStatusesResponse);
}

RVTwitterIdentifier RVTwitterEngine::getUserTimelineForSinceStartingAtPageCount(
    const std::optional<std::string>& username, std::optional<platform::Date> date, int page, int count) {
    RVTwitterParameters parameters;
    // The date goes out as an HTTP date in GMT; without a date there is no since parameter.
    if (date) parameters.emplace_back("since", _dateToHTTP(*date));
    addNumber(parameters, "page", page);
    addNumber(parameters, "count", count);
    return send(nullptr, userPath("statuses/user_timeline.xml", "statuses/user_timeline/", username), parameters,
                RVTwitterStatuses, RVTwitterStatusesResponse);
}

RVTwitterIdentifier RVTwitterEngine::getUserTimelineForSinceCount(const std::optional<std::string>& username,
                                                                  std::optional<platform::Date> date, int count) {
    // Page 0 is left out, so only the date and the count can reach the query.
    return getUserTimelineForSinceStartingAtPageCount(username, date, 0, count);
}

RVTwitterIdentifier RVTwitterEngine::getFollowedTimelineForSinceIDStartingAtPageCount(
    const std::optional<std::string>& username, std::int64_t updateID, int page, int count) {
    RVTwitterParameters parameters;
    addNumber(parameters, "since_id", updateID);
    addNumber(parameters, "page", page);
    // Unlike the user timeline, count is always present: 0 or less becomes 20.
    parameters.emplace_back("count", std::to_string(count > 0 ? count : kDefaultFollowedCount));
    return send(nullptr, userPath("statuses/friends_timeline.xml", "statuses/friends_timeline/", username), parameters,
                RVTwitterStatuses, RVTwitterStatusesResponse);
}

RVTwitterIdentifier RVTwitterEngine::getFollowedTimelineForSinceStartingAtPageCount(
    const std::optional<std::string>& username, std::optional<platform::Date> date, int page, int count) {
    RVTwitterParameters parameters;
    if (date) parameters.emplace_back("since", _dateToHTTP(*date));
    addNumber(parameters, "page", page);
    // As above, a count of 0 or less becomes 20.
    parameters.emplace_back("count", std::to_string(count > 0 ? count : kDefaultFollowedCount));
    return send(nullptr, userPath("statuses/friends_timeline.xml", "statuses/friends_timeline/", username), parameters,
                RVTwitterStatuses, RVTwitterStatusesResponse);
}

RVTwitterIdentifier RVTwitterEngine::getFollowedTimelineForSinceStartingAtPage(
    const std::optional<std::string>& username, std::optional<platform::Date> date, int page) {
    // Count 0 here turns into the default of 20.
    return getFollowedTimelineForSinceStartingAtPageCount(username, date, page, 0);
}

// --- users ----------------------------------------------------------------------------------------

RVTwitterIdentifier RVTwitterEngine::getFeaturedUsers() {
    // Featured users are parsed as a list of users.
    return send(nullptr, "statuses/featured.xml", {}, RVTwitterUserInfoRequest, RVTwitterUsersResponse);
}

RVTwitterIdentifier RVTwitterEngine::getFollowersIncludingCurrentStatus(bool includeCurrentStatus) {
    RVTwitterParameters parameters;
    // lite=true asks for users without their current status; including the status sends no
    // parameter.
    if (!includeCurrentStatus) parameters.emplace_back("lite", "true");
    return send(nullptr, "statuses/followers.xml", parameters, RVTwitterUserInfoRequest, RVTwitterUsersResponse);
}

RVTwitterIdentifier RVTwitterEngine::getRecentlyUpdatedFriendsForStartingAtPage(
    const std::optional<std::string>& username, int page) {
    RVTwitterParameters parameters;
    addNumber(parameters, "page", page);
    return send(nullptr, userPath("statuses/friends.xml", "statuses/friends/", username), parameters,
                RVTwitterUserInfoRequest, RVTwitterUsersResponse);
}

RVTwitterIdentifier RVTwitterEngine::getUserInformationForEmail(const std::optional<std::string>& email) {
    if (!email) return std::nullopt;
    return send(nullptr, "users/show.xml", {{"email", *email}}, RVTwitterUserInfoRequest, RVTwitterUserResponse);
}

RVTwitterIdentifier RVTwitterEngine::getUserInformationFor(const std::optional<std::string>& username) {
    if (!username) return std::nullopt;
    // The name is one escaped path segment, and the reply is parsed as a single user.
    return send(nullptr, "users/show/" + segment(*username) + ".xml", {}, RVTwitterUserInfoRequest,
                RVTwitterUserResponse);
}

// --- direct messages --------------------------------------------------------------------------------

RVTwitterIdentifier RVTwitterEngine::getDirectMessagesSinceIDStartingAtPage(std::int64_t updateID, int page) {
    RVTwitterParameters parameters;
    addNumber(parameters, "since_id", updateID);
    addNumber(parameters, "page", page);
    return send(nullptr, "direct_messages.xml", parameters, RVTwitterDirectMessages, RVTwitterDirectMessagesResponse);
}

RVTwitterIdentifier RVTwitterEngine::getDirectMessagesSinceStartingAtPage(std::optional<platform::Date> date, int page) {
    RVTwitterParameters parameters;
    if (date) parameters.emplace_back("since", _dateToHTTP(*date));
    addNumber(parameters, "page", page);
    return send(nullptr, "direct_messages.xml", parameters, RVTwitterDirectMessages, RVTwitterDirectMessagesResponse);
}

RVTwitterIdentifier RVTwitterEngine::getSentDirectMessagesSinceIDStartingAtPage(std::int64_t updateID, int page) {
    RVTwitterParameters parameters;
    addNumber(parameters, "since_id", updateID);
    addNumber(parameters, "page", page);
    return send(nullptr, "direct_messages/sent.xml", parameters, RVTwitterDirectMessages,
                RVTwitterDirectMessagesResponse);
}

RVTwitterIdentifier RVTwitterEngine::getSentDirectMessagesSinceStartingAtPage(std::optional<platform::Date> date,
                                                                              int page) {
    RVTwitterParameters parameters;
    if (date) parameters.emplace_back("since", _dateToHTTP(*date));
    addNumber(parameters, "page", page);
    return send(nullptr, "direct_messages/sent.xml", parameters, RVTwitterDirectMessages,
                RVTwitterDirectMessagesResponse);
}

RVTwitterIdentifier RVTwitterEngine::sendDirectMessageTo(const std::optional<std::string>& message,
                                                         const std::optional<std::string>& username) {
    // Both message and recipient are required. The text is cut to 140 units, but the user name is
    // sent whole.
    if (!message || !username) return std::nullopt;
    RVTwitterParameters parameters{{"text", firstCharacters(*message, kMaxUpdateLength)}, {"user", *username}};
    // POSTs to direct_messages/new.xml with text and user in both the query and the body.
    return sendWithBody("direct_messages/new.xml", parameters, RVTwitterDirectMessageSend,
                        RVTwitterDirectMessageResponse);
}

RVTwitterIdentifier RVTwitterEngine::deleteDirectMessage(std::int64_t updateID) {
    // Like deleteUpdate: a POST whose body is only the source token, with a generic reply.
    return send("POST", "direct_messages/destroy/" + std::to_string(updateID) + ".xml", {}, RVTwitterAccountRequest,
                RVTwitterGenericResponse);
}

// --- account, friendships, help ---------------------------------------------------------------------

RVTwitterIdentifier RVTwitterEngine::getDowntimeSchedule() {
    // Parsed as miscellaneous info, which reaches miscInfoReceivedForRequest.
    return send(nullptr, "help/downtime_schedule.xml", {}, RVTwitterAccountRequest, RVTwitterMiscellaneousResponse);
}

RVTwitterIdentifier RVTwitterEngine::testService() {
    // With a generic reply, the delegate learns only success or failure.
    return send(nullptr, "help/test.xml", {}, RVTwitterAccountRequest, RVTwitterGenericResponse);
}

// Each use defines one member that needs a user name. It POSTs to Path plus the escaped name plus
// ".xml", with only the source token as body, and parses the reply as one user. block("bob") goes
// to "blocks/create/bob.xml".
#define RV_TWITTER_USER_ACTION(Operation, Path)                                                            \
    RVTwitterIdentifier RVTwitterEngine::Operation(const std::optional<std::string>& username) {           \
        if (!username) return std::nullopt;                                                                \
        return send("POST", Path + segment(*username) + ".xml", {}, RVTwitterAccountRequest,               \
                    RVTwitterUserResponse);                                                                \
    }

RV_TWITTER_USER_ACTION(block, std::string("blocks/create/"))
RV_TWITTER_USER_ACTION(unblock, std::string("blocks/destroy/"))
RV_TWITTER_USER_ACTION(enableUpdatesFor, std::string("friendships/create/"))
RV_TWITTER_USER_ACTION(disableUpdatesFor, std::string("friendships/destroy/"))
RV_TWITTER_USER_ACTION(enableNotificationsFor, std::string("notifications/follow/"))
RV_TWITTER_USER_ACTION(disableNotificationsFor, std::string("notifications/leave/"))

#undef RV_TWITTER_USER_ACTION

RVTwitterIdentifier RVTwitterEngine::isUserReceivingUpdatesFor(const std::optional<std::string>& username,
                                                               const std::optional<std::string>& followee) {
    // Both names are required. They go as user_a and user_b in the query, and the answer is parsed
    // as miscellaneous info.
    if (!username || !followee) return std::nullopt;
    return send(nullptr, "friendships/exists.xml", {{"user_a", *username}, {"user_b", *followee}},
                RVTwitterAccountRequest, RVTwitterMiscellaneousResponse);
}

RVTwitterIdentifier RVTwitterEngine::setNotificationsDeliveryMethod(const std::optional<std::string>& method) {
    // nullopt and an empty method both send device=none.
    std::string device = method && !method->empty() ? *method : "none";
    return send("POST", "account/update_delivery_device.xml", {{"device", device}}, RVTwitterAccountRequest,
                RVTwitterGenericResponse);
}

RVTwitterIdentifier RVTwitterEngine::setLocation(const std::optional<std::string>& location) {
    if (!location) return std::nullopt;
    // A location over 31 units is cut to its first 31; a shorter one is sent as given.
    std::string kept = platform::utf16Length(*location) > kMaxLocationLength
                           ? firstCharacters(*location, kMaxLocationLength)
                           : *location;
    // Sent like an update, with the location in both the query and the body.
    return sendWithBody("account/update_location.xml", {{"location", kept}}, RVTwitterAccountRequest,
                        RVTwitterGenericResponse);
}

RVTwitterIdentifier RVTwitterEngine::getRateLimitStatus() {
    return send(nullptr, "account/rate_limit_status.xml", {}, RVTwitterAccountRequest, RVTwitterMiscellaneousResponse);
}

RVTwitterIdentifier RVTwitterEngine::endUserSession() {
    // With a generic reply, the delegate hears only success or failure.
    return send(nullptr, "account/end_session", {}, RVTwitterAccountRequest, RVTwitterGenericResponse);
}

RVTwitterIdentifier RVTwitterEngine::checkUserCredentials() {
    // Also generic: the delegate learns only whether the response status was below 400.
    return send(nullptr, "account/verify_credentials.xml", {}, RVTwitterAccountRequest, RVTwitterGenericResponse);
}

RVTwitterIdentifier RVTwitterEngine::getImageAtURL(const std::string& urlString) {
    // The whole URL string is escaped without the extra reserved characters the API paths use. If
    // escaping or parsing fails, nothing starts.
    auto escaped = platform::stringByAddingPercentEscapesUsingEncoding(urlString, platform::StringEncoding::UTF8);
    auto url = escaped ? platform::URL::URLWithString(*escaped) : std::nullopt;
    if (!url) return std::nullopt;
    // Built here rather than by the request builder, so it carries no client headers, no
    // Authorization and no body. The challenge handler gives no credentials unless the URL is on
    // the API host.
    platform::URLRequest request(*url, platform::URLRequestCachePolicy::ReloadIgnoringLocalCacheData, kRequestTimeout);
    // The image response type sends the body to imageReceivedForRequest instead of the XML parser.
    return startConnection(request, RVTwitterImage, RVTwitterImageResponse);
}
