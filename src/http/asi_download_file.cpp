// ASIHTTPRequest downloading into a file: the body goes to a temporary file (a private
// one, created exclusively with mode 0600, unless the caller named one), which at the
// end is inflated or moved to the destination.
#include "platform/foundation/file_system.h"
#include "platform/foundation/format.h"
#include "platform/foundation/sandbox.h"
#include "platform/net/stream.h"
#include "src/http/asi_http_request.h"
#include "src/http/asi_output_file.h"

using platform::Error;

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

std::optional<Error> ASIHTTPRequest::moveDownloadIntoPlace() {
    std::string temporary = temporaryFileDownloadPath_;
    if (isResponseCompressed()) {
        int status = uncompressZippedDataFromFileToFile(temporary, downloadDestinationPath_);
        platform::removeItem(temporary);
        temporaryFileDownloadPath_.clear();
        if (status != 0) {
            // No half-inflated file is left where the caller looks for the download.
            platform::removeItem(downloadDestinationPath_);
            return asiError(asi_error::kFileManagement,
                            platform::format("Decompression of %@ failed with code %hi", temporary, status));
        }
        return std::nullopt;
    }
    Error e;
    if (platform::fileExists(downloadDestinationPath_) && !platform::removeItem(downloadDestinationPath_, &e))
        return asiError(asi_error::kFileManagement,
                        platform::format("Unable to remove file at path '%@'", downloadDestinationPath_), &e);
    if (!platform::moveItem(temporary, downloadDestinationPath_, &e))
        return asiError(asi_error::kFileManagement,
                        platform::format("Failed to move file from '%@' to '%@'", temporary, downloadDestinationPath_), &e);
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
