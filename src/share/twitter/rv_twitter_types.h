// The kinds of request the Twitter engine makes and of reply it expects. The request
// type is carried into every parsed record ("source_api_request_type"); the response type
// picks the parser and the delegate callback. Both travel as plain ints, as callers of
// the engine and the parsers see them.
#pragma once

enum RVTwitterRequestType : int {
    RVTwitterStatuses = 0,
    RVTwitterReplies = 1,
    RVTwitterDirectMessages = 2,
    RVTwitterAccountRequest = 3,
    RVTwitterUserInfoRequest = 4,
    RVTwitterStatusSend = 5,
    RVTwitterDirectMessageSend = 6,
    RVTwitterImage = 7,
};

enum RVTwitterResponseType : int {
    RVTwitterStatusesResponse = 0,
    RVTwitterStatusResponse = 1,
    RVTwitterUsersResponse = 2,
    RVTwitterUserResponse = 3,
    RVTwitterDirectMessagesResponse = 4,
    RVTwitterDirectMessageResponse = 5,
    RVTwitterGenericResponse = 6,
    RVTwitterImageResponse = 7,
    RVTwitterMiscellaneousResponse = 8,
};

// The key of every parsed record that tells which request it answers.
inline constexpr const char* kRVTwitterSourceRequestTypeKey = "source_api_request_type";
