// MedialetsTrackingPeer: a Medialets tracking server for a test, on 127.0.0.1 at a free
// port (medialets_tracking_peer.py next to this file, with Debian's python3-thrift). It
// reads every upload with records generated from the same IDL as the library's, apart from
// the C++ code, keeps what it found, and answers as the test scripts it (the script stays
// in force for later uploads; "You're good" until one is given).
//
//   testsupport::MedialetsTrackingPeer peer;
//   peer.replyWithAction(R"({"broadcastURL": "http://127.0.0.1:1/event"})", true);
//   ... point "MMTrackingServerURL" at peer.url() and upload ...
//   platform::Value upload = peer.waitForUpload(1);
//   upload["batch"]["runs"][0]["events"] ...
//
// An upload is a dictionary: "method", "path", "contentType", "fields" (an array of
// [name, value] pairs in order; the raw data part reads "(raw)"), "dataForm" ("base64" or
// "raw"), "dataContentType", "trailer" (the data after the zlib stream),
// "closed" (the form's closing line is there), "batch" (the BroadcastData record's set
// fields, by name) and "error" (what could not be read).
//
// It also serves as the ad and library servers: "/ad" answers the slot-zero list it is
// given, and bundle paths the archives it builds (hostile names and links included):
//
//   peer.serveSlotZero(R"([{"adID": "ad-1", "adVersion": 1, "bundleURL": ")" + peer.baseURL() + R"(/ads/ad-1.zip"}])");
//   peer.serveZip("/ads/ad-1.zip", {{"ad-1/index.html", "<html/>"}});
//   ... peer.requestsTo("/ad") ...
//
// Used from the test's thread.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/value.h"
#include "tests/support/net/python_peer_process.h"

namespace testsupport {

class MedialetsTrackingPeer {
public:
    MedialetsTrackingPeer();
    ~MedialetsTrackingPeer();
    MedialetsTrackingPeer(const MedialetsTrackingPeer&) = delete;
    MedialetsTrackingPeer& operator=(const MedialetsTrackingPeer&) = delete;

    int port() const { return process_ ? process_->port() : 0; }
    const std::string& startError() const { return process_ ? process_->startError() : error_; }
    // "http://127.0.0.1:<port>/event"
    std::string url() const;
    // "http://127.0.0.1:<port>"
    std::string baseURL() const;

    // An ECActionResponse with these fields (a JSON object by field name); with
    // `confirmAll`, receivedEvents and receivedAdEvents list every event of the upload;
    // `truncateTo` cuts the encoded record to that many bytes.
    bool replyWithAction(const std::string& responseJSON, bool confirmAll = false, int truncateTo = -1);
    // These bytes, taken as Latin-1 text, with this status.
    bool replyWithText(const std::string& body, int status = 200);
    bool replyWithHex(const std::string& hex);
    // The connection closes without an answer.
    bool replyByClosing();

    // "/ad" answers an MMSlotZeroResponse with these ad downloads (a JSON array of objects
    // by field name); `truncateTo` cuts the encoded record.
    bool serveSlotZero(const std::string& adDownloadsJSON, int truncateTo = -1);
    // `path` answers a ZIP of these entries (name, text) and symbolic links (name, target).
    using ZipItems = std::vector<std::pair<std::string, std::string>>;
    bool serveZip(const std::string& path, const ZipItems& entries, const ZipItems& links = {});
    // `path` answers these bytes (Latin-1 text) with this status.
    bool serveText(const std::string& path, const std::string& body, int status = 200);
    // The records of every request to `path` (its query left out), in order.
    std::vector<platform::Value> requestsTo(const std::string& path) const;

    // The `number`th upload (1 for the first), waiting up to `seconds` of real time for it;
    // null when it does not arrive.
    platform::Value waitForUpload(int number, double seconds = 20) const;
    int uploadCount() const;

private:
    bool script(const std::string& json);

    std::string folder_;
    std::unique_ptr<PythonPeerProcess> process_;
    std::string error_;
};

}  // namespace testsupport
