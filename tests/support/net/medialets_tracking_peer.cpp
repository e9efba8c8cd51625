/*
 * Drives a separate Python peer process that writes each request it receives as a numbered
 * property list file into a private temporary folder. Tests script its replies by sending JSON
 * commands through script, which succeeds only when the process is running and answers "ok".
 * Results are read back from the folder by number, with waitForUpload polling until a given file
 * appears.
 */
#include "tests/support/net/medialets_tracking_peer.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/foundation/concatenated.h"
#include "platform/foundation/format.h"
#include "platform/foundation/property_list.h"
#include "platform/foundation/script_literal.h"

namespace testsupport {

// mkdtemp fills in the X's in place; on failure error_ is set and no process is started, so every
// script call returns false.
MedialetsTrackingPeer::MedialetsTrackingPeer() {
    char pattern[] = "/tmp/varnex-medialets-peer-XXXXXX";
    if (!::mkdtemp(pattern)) {
        error_ = "no temporary folder";
        return;
    }
    folder_ = pattern;
    process_ = std::make_unique<PythonPeerProcess>(
        std::vector<std::string>{VARNEX_MEDIALETS_TRACKING_PEER_SCRIPT, "--folder", folder_, "--records",
                                 VARNEX_MEDIALETS_PYTHON_RECORDS},
        "python3-thrift");
}

// The process is stopped before the folder is removed, so the peer no longer writes files into it.
MedialetsTrackingPeer::~MedialetsTrackingPeer() {
    process_.reset();
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

std::string MedialetsTrackingPeer::url() const { return baseURL() + "/event"; }

std::string MedialetsTrackingPeer::baseURL() const { return platform::format("http://127.0.0.1:%d", port()); }

bool MedialetsTrackingPeer::script(const std::string& json) {
    return process_ && process_->port() > 0 && process_->command(json) == std::string("ok");
}

// replyWithAction("{}", true, 10) sends {"reply": "action", "response": {}, "confirmAll": true,
// "truncate": 10}; a negative truncateTo leaves the key out.
bool MedialetsTrackingPeer::replyWithAction(const std::string& responseJSON, bool confirmAll, int truncateTo) {
    std::string json = R"({"reply": "action", "response": )" + responseJSON;
    if (confirmAll) json += R"(, "confirmAll": true)";
    if (truncateTo >= 0) json += platform::format(R"(, "truncate": %d)", truncateTo);
    return script(json + "}");
}

bool MedialetsTrackingPeer::replyWithText(const std::string& body, int status) {
    return script(platform::format(R"({"reply": "text", "body": %@, "status": %d})",
                                   platform::scriptStringLiteral(body), status));
}

// The hex text is placed inside the quotes as given, without scriptStringLiteral.
bool MedialetsTrackingPeer::replyWithHex(const std::string& hex) {
    return script(platform::format(R"({"reply": "hex", "body": "%@"})", hex));
}

bool MedialetsTrackingPeer::replyByClosing() { return script(R"({"reply": "close"})"); }

namespace {

// {{"a","b"},{"c","d"}} gives "[[a, b], [c, d]]" with each name and text passed through
// scriptStringLiteral; json.size() > 1 puts the comma before every pair but the first.
std::string jsonPairs(const MedialetsTrackingPeer::ZipItems& items) {
    std::string json = "[";
    for (const auto& [name, text] : items) {
        if (json.size() > 1) json += ", ";
        json += platform::concatenated("[", platform::scriptStringLiteral(name), ", ", platform::scriptStringLiteral(text), "]");
    }
    return json + "]";
}

}  // namespace

bool MedialetsTrackingPeer::serveSlotZero(const std::string& adDownloadsJSON, int truncateTo) {
    std::string json = R"({"route": "/ad", "reply": "slotZero", "response": {"adDownloads": )" + adDownloadsJSON + "}";
    if (truncateTo >= 0) json += platform::format(R"(, "truncate": %d)", truncateTo);
    return script(json + "}");
}

bool MedialetsTrackingPeer::serveZip(const std::string& path, const ZipItems& entries, const ZipItems& links) {
    return script(platform::format(R"({"route": %@, "reply": "zip", "entries": %@, "links": %@})",
                                   platform::scriptStringLiteral(path), jsonPairs(entries), jsonPairs(links)));
}

bool MedialetsTrackingPeer::serveText(const std::string& path, const std::string& body, int status) {
    return script(platform::format(R"({"route": %@, "reply": "text", "body": %@, "status": %d})",
                                   platform::scriptStringLiteral(path), platform::scriptStringLiteral(body), status));
}

// The query is cut before comparing, so a request for "/ad?x=1" matches path "/ad". A zero wait is
// enough because uploadCount only counts files that exist.
std::vector<platform::Value> MedialetsTrackingPeer::requestsTo(const std::string& path) const {
    std::vector<platform::Value> found;
    const int count = uploadCount();
    for (int number = 1; number <= count; ++number) {
        platform::Value record = waitForUpload(number, 0);
        const std::string requested = record["path"].stringValue();
        if (requested.substr(0, requested.find('?')) == path) found.push_back(record);
    }
    return found;
}

// Counts consecutive files from 1.plist and stops at the first missing number.
int MedialetsTrackingPeer::uploadCount() const {
    int count = 0;
    while (std::filesystem::exists(folder_ + "/" + std::to_string(count + 1) + ".plist")) ++count;
    return count;
}

// Polls every 5 ms until the deadline. An empty Value is returned on timeout or when the file
// cannot be read.
platform::Value MedialetsTrackingPeer::waitForUpload(int number, double seconds) const {
    std::string path = folder_ + "/" + std::to_string(number) + ".plist";
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!std::filesystem::exists(path)) {
        if (std::chrono::steady_clock::now() > deadline) return platform::Value();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return platform::readPropertyListFile(path).value_or(platform::Value());
}

}  // namespace testsupport
