// ASIHTTPRequest's request body: kept in memory or written to a file and sent from it,
// optionally gzip-compressed, built once per request.
#include "platform/foundation/file_system.h"
#include "platform/foundation/format.h"
#include "platform/foundation/sandbox.h"
#include "platform/net/stream.h"
#include "src/http/asi_http_request.h"
#include "src/http/asi_output_file.h"

using platform::Data;
using platform::Error;

namespace {

// Bytes asked of the file on each read in appendPostDataFromFile, so a file is copied into the
// body piece by piece rather than read whole.
constexpr std::size_t kFileCopyChunk = 262144;

}  // namespace

// Makes ready the place appended bytes go. Without disk streaming this is an in-memory body, with
// any existing one kept. With streaming it is a file, created here only when no path was given,
// plus a write stream opened once. Later calls change nothing. If the file cannot be created, the
// request fails and no stream exists.
void ASIHTTPRequest::setupPostBody() {
    if (!shouldStreamPostDataFromDisk_) {
        if (!postBody_) postBody_ = Data();
        return;
    }
    if (postBodyFilePath_.empty()) {
        Error e;
        auto path = platform::Sandbox::createTemporaryFile("asi-body-", "", &e);
        if (!path) return failWithError(asiError(asi_error::kFileManagement, e.localizedDescription(), &e));
        postBodyFilePath_ = *path;
        // Only a file made here is flagged; the completion and stop paths delete the body file
        // only when this flag is set, so a caller's own file stays.
        didCreateTemporaryPostDataFile_ = true;
    }
    if (!postBodyWriteStream_) {
        postBodyWriteStream_ = platform::OutputStream::outputStreamToFileAtPath(postBodyFilePath_, false);
        postBodyWriteStream_->open();
    }
}

// Empty data still runs setupPostBody, so a request whose only append was empty still ends up with
// an empty body or a body file.
void ASIHTTPRequest::appendPostData(const Data& data) {
    setupPostBody();
    if (data.empty()) return;
    if (shouldStreamPostDataFromDisk_) {
        // There is no stream when setupPostBody could not create its file, which has already
        // failed the request, so these bytes are dropped.
        if (!postBodyWriteStream_) return;
        Error e;
        if (!asi_detail::writeAll(*postBodyWriteStream_, data.data(), data.size(), &e))
            failWithError(asiError(asi_error::kFileManagement, e.localizedDescription(), &e));
    } else {
        postBody_->insert(postBody_->end(), data.begin(), data.end());
    }
}

// Each chunk goes through appendPostData, so it lands in memory or in the body file by the same
// rules. An empty read ends the copy. A file that cannot be opened adds nothing and fails nothing.
void ASIHTTPRequest::appendPostDataFromFile(const std::string& path) {
    setupPostBody();
    auto file = platform::FileHandle::fileHandleForReadingAtPath(path);
    if (!file) return;
    for (;;) {
        Data chunk = file->readDataOfLength(kFileCopyChunk);
        if (chunk.empty()) break;
        appendPostData(chunk);
    }
}

// Runs once per request. The write stream is closed before the file is compressed or measured, so
// both see every byte appended. postLength_ is the size of what will actually be sent, which is
// the compressed copy when compression is on.
void ASIHTTPRequest::buildPostBody() {
    if (haveBuiltPostBody_) return;
    if (shouldStreamPostDataFromDisk_ && !postBodyFilePath_.empty()) {
        if (postBodyWriteStream_) {
            postBodyWriteStream_->close();
            postBodyWriteStream_.reset();
        }
        std::string sent = postBodyFilePath_;
        if (shouldCompressRequestBody_) {
            Error e;
            auto path = platform::Sandbox::createTemporaryFile("asi-body-", ".gz", &e);
            if (!path) return failWithError(asiError(asi_error::kFileManagement, e.localizedDescription(), &e));
            compressedPostBodyFilePath_ = *path;
            int status = compressDataFromFileToFile(postBodyFilePath_, compressedPostBodyFilePath_);
            // A half-compressed body would go out as a corrupt one.
            if (status != 0)
                return failWithError(asiError(asi_error::kFileManagement,
                                              platform::format("Compression of %@ failed with code %hi", postBodyFilePath_, status)));
            sent = compressedPostBodyFilePath_;
        }
        Error e;
        auto size = platform::fileSize(sent, &e);
        if (!size)
            return failWithError(asiError(asi_error::kFileManagement,
                                          platform::format("Failed to get attributes for file at path '%@'", sent), &e));
        postLength_ = *size;
    } else {
        // If compressData yields nothing, the length falls back to the uncompressed body. An
        // in-memory request with no body at all gets 0.
        if (shouldCompressRequestBody_ && postBody_) compressedPostBody_ = compressData(*postBody_);
        if (shouldCompressRequestBody_ && compressedPostBody_)
            postLength_ = compressedPostBody_->size();
        else
            postLength_ = postBody_ ? postBody_->size() : 0;
    }
    // A 10-byte body on a GET becomes a POST with Content-Length "10". Other methods such as PUT
    // keep theirs, and an empty body adds neither a method change nor the header.
    if (postLength_ > 0) {
        if (requestMethod_ == "GET" || requestMethod_ == "DELETE" || requestMethod_ == "HEAD") requestMethod_ = "POST";
        addRequestHeader("Content-Length", platform::format("%llu", postLength_));
    }
    haveBuiltPostBody_ = true;
}

// Both paths are cleared even when deleting fails, which also fails the request, so a later build
// never points at a removed file.
void ASIHTTPRequest::removePostDataFile() {
    for (std::string* path : {&postBodyFilePath_, &compressedPostBodyFilePath_}) {
        if (path->empty()) continue;
        Error e;
        if (platform::fileExists(*path) && !platform::removeItem(*path, &e))
            failWithError(asiError(asi_error::kFileManagement, platform::format("Failed to delete file at path '%@'", *path), &e));
        path->clear();
    }
}
