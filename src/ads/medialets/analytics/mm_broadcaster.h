// MMBroadcaster: uploads a batch of queued tracked events to the tracking server and
// applies the server's answer. The manager decides when to upload and hands the batch
// over; the broadcaster only refuses to start a second upload while one is under way.
//
// An upload groups the events into runs (one Run per run ID; rows of the first version of
// the library, run ID 0, are split at launch and termination events), writes them in a
// BroadcastData record with the Thrift binary protocol, compresses that with zlib in one
// call, and posts it as a multipart form with the device and application identity. The
// "MMBroadcastType" setting chooses the form: "v2m" (the default) sends the compressed
// bytes as Base64 text, "v2z" as raw bytes, anything else the dictionary form of the
// first version.
//
// The reply is "You're good" (nothing to do), an HTML page (logged), or an ECActionResponse:
// confirmed event IDs are marked in the queue, and the interval, address, tokens, version
// message, shut-down order and ad-cache instructions are applied. A reply that does not
// decode changes nothing.
//
//   MMBroadcaster::sharedInstance()->sendEvents(events);              // on the main loop
//   MMBroadcaster::sharedInstance()->sendEventsSynchronously(events); // at termination
//
// One per launch (a platform::Singletons member). Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "medialets/medialets_reply_records_types.h"
#include "medialets/medialets_tracking_records_types.h"
#include "platform/foundation/data.h"
#include "platform/foundation/date.h"
#include "platform/foundation/error.h"
#include "platform/foundation/settings.h"
#include "platform/net/url_request.h"
#include "src/ads/medialets/analytics/medialets_tracked_event.h"

// The tracking server's production and test addresses, for installations that name none.
inline constexpr platform::Setting kMedialetsTrackingURLSetting{"medialets_tracking_url",
                                                                "https://tracking.medialets.example/event"};
inline constexpr platform::Setting kMedialetsTestTrackingURLSetting{"medialets_test_tracking_url",
                                                                    "https://tracking-test.medialets.example/event"};
// The client token used until the tracking server issues one.
inline constexpr platform::Setting kMedialetsClientTokenSetting{"medialets_client_token", "B7E2A94C"};

class MMBroadcaster : public std::enable_shared_from_this<MMBroadcaster> {
public:
    using Events = std::span<const MedialetsTrackedEvent>;

    static std::shared_ptr<MMBroadcaster> sharedInstance();
    MMBroadcaster();

    // False from the start of an upload until its reply has been handled; an upload that
    // could not be built or sent, or a shut-down reply, leaves it false for the run.
    bool available() const { return available_; }

    // ---- Sending

    // Asynchronous, on the current run loop; returns at once while another upload runs.
    void sendEvents(Events events);
    // Blocks until the reply has been handled (termination).
    void sendEventsSynchronously(Events events);

    // ---- The request

    // The form "MMBroadcastType" chooses; nullopt when the batch could not be built.
    std::optional<platform::URLRequest> URLRequestForEvents(Events events);
    std::optional<platform::URLRequest> V2M_URLRequestForEvents(Events events);
    std::optional<platform::URLRequest> V2Z_URLRequestForEvents(Events events);
    std::optional<platform::URLRequest> V1_URLRequestForEvents(Events events);
    std::optional<platform::URLRequest> compressedURLRequestForEventsDataIsMIME64(Events events, bool dataIsMIME64);

    // A text part of the form; nothing for an empty or missing value.
    static void addStringWithValueToPostBodyUsingBoundary(const std::string& name,
                                                          const std::optional<std::string>& value,
                                                          platform::Data& body, const std::string& boundaryLine);
    // The raw "data" part and its closing, as the tracking server has always read it.
    static void addDataWithValueToPostBodyUsingBoundary(const std::string& name, const platform::Data& value,
                                                        platform::Data& body, const std::string& boundaryLine);

    // ---- The batch

    medialets::BroadcastData broadcastDataForEvents(Events events) const;
    // Consecutive events of one run ID form one Run; run ID 0 is split by runDataForLegacyEvents.
    std::vector<medialets::Run> runDataForEvents(Events events) const;
    // A launch event starts a new run, a termination event ends one.
    std::vector<medialets::Run> runDataForLegacyEvents(Events events) const;
    medialets::Run runObjectForEvents(Events events) const;
    medialets::Run defaultRunObjectFromFirstEvent(const MedialetsTrackedEvent& event) const;

    // ---- The reply

    void processReceivedData(const platform::Data& data);

    // ---- Class operations

    // "MedialetsTrackingServerURL"; the test or production address when "MedialetsUseTestServers"
    // exists; "MMTrackingServerURL"; the same for "MMUseTestServers"; the production address.
    static std::string broadcastURL();
    // The environment "MMBroadcastClientToken", the user defaults, then the token of the process.
    static std::string broadcastClientToken();
    static void setBroadcastClientToken(const std::string& token);
    // The environment, then the user defaults "MMSendClearDeviceID"; YES when absent.
    static bool sendClearDeviceID();
    static void setSendClearDeviceID(bool send);
    static std::string iso8601stringFromDate(platform::Date date);
    static std::optional<platform::Date> lastRunLastEventTime();
    static void setLastRunLastEventTime(const std::optional<platform::Date>& date);
    // Asynchronous uploads whose connection has not ended yet, of this launch or an earlier one.
    static int asynchronousUploadsInFlight();
    // A reply read from the bundle resource "ECResponse.thrifty"; nullopt without one.
    static std::optional<medialets::ECActionResponse> fakeResponse();

    // ---- Connection callbacks (the asynchronous upload's delegate forwards them)

    void connectionDidReceiveResponse();
    // False when the reply would pass the download limit (nothing is kept of `data` then).
    bool connectionDidReceiveData(const platform::Data& data);
    void connectionDidFinishLoading();
    void connectionDidFailWithError(const std::optional<platform::Error>& error);

    const platform::Data& receivedData() const { return receivedData_; }

private:
    // Applies a decoded reply whose broadcastURL is set and non-empty; false after a shut-down.
    bool applyResponse(const medialets::ECActionResponse& response);
    void connectionCouldNotBeMade();

    bool available_ = true;
    platform::Data receivedData_;
    std::string clientToken_;
};
