/*
 * Downloads a bundle over http or https into a fresh temporary file, either asynchronously through
 * a connection delegate or in one blocking request, keeping no more than MedialetsZip::maxBytes()
 * bytes. start makes and opens the file, then the download object owns itself through keepAlive_
 * until it reports: finished with the file path, or failed with an error that is null when no
 * connection was tried. The temporary file is deleted when the download object is destroyed, so a
 * finished callback must use or move it before the object is released. fetchSynchronously instead
 * writes the whole body atomically and leaves the file to the caller.
 */
#include "src/ads/medialets/ads/medialets_bundle_download.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "platform/foundation/file_system.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/url.h"
#include "platform/net/url_connection.h"
#include "src/ads/medialets/ads/medialets_zip.h"

namespace {

// Only http and https URLs are downloaded; anything else, including an unparsable URL, is refused.
bool isWebURL(const std::optional<platform::URL>& url) {
    return url && url->scheme() && (*url->scheme() == "http" || *url->scheme() == "https");
}

bool isSuccess(int status) { return status >= 200 && status < 300; }

// Hears the connection and writes the body to the file; reports once.
class BundleDownloadConnection : public MedialetsBundleDownload, public platform::URLConnectionDelegate {
public:
    BundleDownloadConnection(std::string file, Finished finished, Failed failed)
        : file_(std::move(file)), finished_(std::move(finished)), failed_(std::move(failed)) {}
    ~BundleDownloadConnection() override {
        if (fd_ >= 0) close(fd_);
        platform::removeItem(file_);
    }

    // Each response, such as a new one after a redirect, empties the file and the byte count; a
    // declared length over the cap gives up before any body is read.
    void connectionDidReceiveResponse(platform::URLConnection& connection, const platform::URLResponse& response) override {
        status_ = response.statusCode();
        written_ = 0;
        if (ftruncate(fd_, 0) != 0 || lseek(fd_, 0, SEEK_SET) != 0) writeFailed_ = true;
        if (response.expectedContentLength() > 0 && std::uint64_t(response.expectedContentLength()) > maxBytes_)
            giveUp(connection);
    }
    void connectionDidReceiveData(platform::URLConnection& connection, const platform::Data& data) override {
        // written_ never passes the cap, so the subtraction cannot wrap. With a cap of 100 and 90
        // bytes written, an 11-byte chunk gives up while a 10-byte one is kept.
        if (data.size() > maxBytes_ - written_) return giveUp(connection);
        written_ += data.size();
        std::size_t done = 0;
        while (!writeFailed_ && done < data.size()) {
            ssize_t n = write(fd_, data.data() + done, data.size() - done);
            // A write error stops further writing but bytes are still counted; the failure is
            // reported when loading finishes.
            if (n <= 0) writeFailed_ = true;
            else done += std::size_t(n);
        }
    }
    void connectionDidFinishLoading(platform::URLConnection&) override {
        close(fd_);
        fd_ = -1;
        // A status of 0, from a response without one, counts as success; a 404 or a write error
        // fails with a URL-domain error.
        if (writeFailed_ || (status_ != 0 && !isSuccess(status_))) {
            platform::Error error("NSURLErrorDomain", -1011);
            report(&error);
            return;
        }
        // The local copy keeps the object alive through the callback even though its own hold is
        // released here.
        auto self = keepAlive_;
        keepAlive_.reset();
        if (finished_) finished_(file_);
    }
    void connectionDidFailWithError(platform::URLConnection&, const platform::Error& error) override {
        report(&error);
    }

    bool open() {
        // No O_CREAT: the file must already exist, as makeTemporaryFile leaves it; O_NOFOLLOW
        // refuses a symbolic link in its place.
        fd_ = ::open(file_.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
        return fd_ >= 0;
    }
    void report(const platform::Error* error) {
        auto self = keepAlive_;
        keepAlive_.reset();
        if (failed_) failed_(error);
    }
    // Past the cap the rest is never read: the download fails as if the connection dropped.
    void giveUp(platform::URLConnection& connection) {
        connection.cancel();
        if (ftruncate(fd_, 0) != 0) writeFailed_ = true;
        platform::Error error = platform::URLConnection::connectionLostError(connection.currentRequest().url());
        report(&error);
    }

    std::shared_ptr<BundleDownloadConnection> keepAlive_;

private:
    std::string file_;
    Finished finished_;
    Failed failed_;
    int fd_ = -1;
    int status_ = 0;
    bool writeFailed_ = false;
    const std::uint64_t maxBytes_ = MedialetsZip::maxBytes();
    std::uint64_t written_ = 0;
};

}  // namespace

// Keeps the URL's last path component as the name's tail, or "bundle.zip" otherwise: a URL ending
// in /ad.zip gives "MMBundle", six random characters and "-ad.zip" in the temporary directory.
// Returns "" when no file can be made.
std::string MedialetsBundleDownload::makeTemporaryFile(const std::string& url) {
    std::string last = "bundle.zip";
    if (auto parsed = platform::URL::URLWithString(url)) {
        std::string component = parsed->lastPathComponent();
        if (!component.empty() && component != "/" && component.find('/') == std::string::npos) last = component;
    }
    std::string pattern = platform::Sandbox::temporaryDirectory() + "/MMBundleXXXXXX-" + last;
    // The suffix length counts the "-" plus the tail, so mkstemps replaces exactly the six X's.
    int fd = mkstemps(pattern.data(), int(last.size() + 1));
    if (fd < 0) return "";
    close(fd);
    return pattern;
}

std::shared_ptr<MedialetsBundleDownload> MedialetsBundleDownload::start(const std::string& url, Finished finished,
                                                                        Failed failed) {
    auto parsed = platform::URL::URLWithString(url);
    std::string file = isWebURL(parsed) ? makeTemporaryFile(url) : "";
    if (file.empty()) {
        if (failed) failed(nullptr);
        return nullptr;
    }
    auto download = std::make_shared<BundleDownloadConnection>(file, std::move(finished), std::move(failed));
    if (!download->open()) {
        download->report(nullptr);
        return nullptr;
    }
    // The object owns itself until it reports, so the caller may drop the returned pointer.
    download->keepAlive_ = download;
    platform::URLConnection::connectionWithRequest(platform::URLRequest(*parsed), download);
    return download;
}

// Blocks until the whole body is read, capped at MedialetsZip::maxBytes(); returns "" on a bad
// URL, failed request, non-2xx status or failed write, and otherwise the path of a 0600 file this
// function never removes.
std::string MedialetsBundleDownload::fetchSynchronously(const std::string& url) {
    auto parsed = platform::URL::URLWithString(url);
    if (!isWebURL(parsed)) return "";
    std::optional<platform::URLResponse> response;
    platform::Error error;
    auto body = platform::URLConnection::sendSynchronousRequest(platform::URLRequest(*parsed), &response, &error,
                                                                std::size_t(std::min<std::uint64_t>(MedialetsZip::maxBytes(), SIZE_MAX)));
    if (!body || (response && !isSuccess(response->statusCode()))) return "";
    std::string file = makeTemporaryFile(url);
    if (file.empty()) return "";
    if (!platform::writeFileAtomically(file, *body, nullptr, 0600)) {
        platform::removeItem(file);
        return "";
    }
    return file;
}
