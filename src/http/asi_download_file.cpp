// ASIHTTPRequest downloading into a file: the body goes to a temporary file (a private
// one, created exclusively with mode 0600, unless the caller named one), which at the
// end is inflated or moved to the destination. A resumed download adds to its partial
// file only what continues it; any other answer leaves the partial file alone.
#include <cctype>

#include "platform/foundation/file_system.h"
#include "platform/foundation/format.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/strings.h"
#include "platform/net/stream.h"
#include "src/http/asi_http_request.h"
#include "src/http/asi_output_file.h"

using platform::Error;

namespace {

// The number at the start of `text` (digits only), nullopt when there is none.
std::optional<std::uint64_t> leadingNumber(std::string_view text, std::size_t* used) {
    std::uint64_t value = 0;
    std::size_t i = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        if (value > (UINT64_MAX - 9) / 10) return std::nullopt;
        value = value * 10 + std::uint64_t(text[i] - '0');
    }
    if (i == 0) return std::nullopt;
    *used = i;
    return value;
}

// Content-Range "bytes FIRST-LAST/LENGTH": FIRST. "bytes */LENGTH" (the answer to a range
// past the end): LENGTH, with `unsatisfied` set.
std::optional<std::uint64_t> contentRangeNumber(std::string_view value, bool* unsatisfied) {
    std::string text = platform::lowercase(platform::trimWhitespace(std::string(value)));
    if (text.rfind("bytes", 0) != 0) return std::nullopt;
    std::string_view rest = std::string_view(text).substr(5);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    *unsatisfied = rest.rfind("*/", 0) == 0;
    if (*unsatisfied) rest.remove_prefix(2);
    std::size_t used = 0;
    auto number = leadingNumber(rest, &used);
    if (!number) return std::nullopt;
    char next = used < rest.size() ? rest[used] : '\0';
    if (*unsatisfied ? next != '\0' : next != '-') return std::nullopt;
    return number;
}

}  // namespace

void ASIHTTPRequest::decideWhereTheBodyGoes() {
    bodyTarget_ = BodyTarget::DownloadFile;
    if (downloadDestinationPath_.empty()) return;
    rawResponseData_.reset();
    if (partialDownloadSize_ == 0) return;

    // A full answer to a resume starts the file over.
    if (responseStatusCode_ == 200) {
        partialDownloadSize_ = 0;
        return;
    }
    bool unsatisfied = false;
    auto range = responseHeader("Content-Range");
    auto number = range ? contentRangeNumber(*range, &unsatisfied) : std::nullopt;
    if (responseStatusCode_ == 206 && number && !unsatisfied && *number == partialDownloadSize_) return;
    if (responseStatusCode_ == 416 && number && unsatisfied && *number == partialDownloadSize_) {
        bodyTarget_ = BodyTarget::PartialFileIsWhole;
        return;
    }
    // Anything else (an error page, a range that does not continue the file) is no part
    // of the file: it is kept in memory for the caller to see.
    bodyTarget_ = BodyTarget::Memory;
    rawResponseData_ = platform::Data();
}

bool ASIHTTPRequest::writeToDownloadFile(const std::uint8_t* bytes, std::size_t length) {
    if (!fileDownloadOutputStream_) {
        bool append = false;
        if (temporaryFileDownloadPath_.empty()) {
            Error e;
            auto path = platform::Sandbox::createTemporaryFile("asi-download-", "", &e);
            if (!path) {
                failWithError(asiError(asi_error::kFileManagement, e.localizedDescription(), &e));
                return false;
            }
            temporaryFileDownloadPath_ = *path;
        } else {
            // Resuming adds to the bytes already there (unless the server sent it all again).
            append = allowResumeForFileDownloads_ && partialDownloadSize_ > 0;
        }
        fileDownloadOutputStream_ = platform::OutputStream::outputStreamToFileAtPath(temporaryFileDownloadPath_, append);
        fileDownloadOutputStream_->open();
    }
    Error e;
    if (!asi_detail::writeAll(*fileDownloadOutputStream_, bytes, length, &e)) {
        // A body that cannot be written is lost: that is a failure, not a success.
        failWithError(asiError(asi_error::kFileManagement, e.localizedDescription(), &e));
        cancelLoad();
        return false;
    }
    return true;
}

std::optional<Error> ASIHTTPRequest::finishDownloadFile() {
    if (downloadDestinationPath_.empty() || (needsRedirect_ && shouldRedirect_)) return std::nullopt;
    if (bodyTarget_ == BodyTarget::Memory) return std::nullopt;
    if (fileDownloadOutputStream_) {
        fileDownloadOutputStream_->close();
        fileDownloadOutputStream_.reset();
        return moveDownloadIntoPlace();
    }
    if (authenticationNeeded_ != 0) return std::nullopt;
    if (bodyTarget_ == BodyTarget::PartialFileIsWhole) return moveDownloadIntoPlace();
    // No body arrived: unless a data delegate took the body instead, the destination
    // holds exactly that, an empty file.
    auto delegate = delegate_.lock();
    if (delegate && didReceiveDataSelector_.respondsTo(*delegate)) return std::nullopt;
    if (!writeToDownloadFile(nullptr, 0)) return error_;
    fileDownloadOutputStream_->close();
    fileDownloadOutputStream_.reset();
    return moveDownloadIntoPlace();
}

std::optional<Error> ASIHTTPRequest::moveDownloadIntoPlace() {
    std::string temporary = temporaryFileDownloadPath_;
    Error e;
    if (isResponseCompressed()) {
        // Inflated beside the download first, so the destination is only ever replaced whole.
        auto inflated = platform::Sandbox::createTemporaryFile("asi-inflated-", "", &e);
        int status = inflated ? uncompressZippedDataFromFileToFile(temporary, *inflated) : 1;
        platform::removeItem(temporary);
        temporaryFileDownloadPath_.clear();
        if (status != 0) {
            if (inflated) platform::removeItem(*inflated);
            return asiError(asi_error::kFileManagement,
                            platform::format("Decompression of %@ failed with code %hi", temporary, status));
        }
        temporary = *inflated;
    }
    if (!platform::replaceItem(temporary, downloadDestinationPath_, &e)) {
        platform::removeItem(temporary);
        return asiError(asi_error::kFileManagement,
                        platform::format("Failed to move file from '%@' to '%@'", temporary, downloadDestinationPath_), &e);
    }
    temporaryFileDownloadPath_.clear();
    return std::nullopt;
}

void ASIHTTPRequest::removeTemporaryDownloadFile() {
    if (temporaryFileDownloadPath_.empty()) return;
    Error e;
    if (platform::fileExists(temporaryFileDownloadPath_) && !platform::removeItem(temporaryFileDownloadPath_, &e))
        failWithError(asiError(asi_error::kFileManagement,
                               platform::format("Failed to delete file at path '%@'", temporaryFileDownloadPath_), &e));
    temporaryFileDownloadPath_.clear();
}
