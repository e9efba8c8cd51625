// MedialetsBundleDownload: fetches one bundle (an ad's or a close-button skin's ZIP) into a
// file of its own in the temporary folder, for the loaders. The file keeps the URL's last
// path component after a unique prefix ("<unique>-bundle.zip"), so two downloads of
// ".../bundle.zip" never share a file, and the ".zip" the expansion looks for stays.
//
// Only http and https URLs are fetched. A reply whose status is not 2xx fails like a lost
// connection, and so does a body past the expansion's size cap (MedialetsZip::maxBytes;
// a Content-Length past it fails at once): neither road reads or keeps more than that. The
// file is removed when the download goes, whatever happened.
//
//   auto download = MedialetsBundleDownload::start(url, [](const std::string& file) { ... },
//                                                       [](const platform::Error* error) { ... });
//
// The callbacks run on the run loop that started it; the download keeps itself alive until
// it has called one of them. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/error.h"

class MedialetsBundleDownload {
public:
    using Finished = std::function<void(const std::string& file)>;
    // `error` is null when the connection could not even be made.
    using Failed = std::function<void(const platform::Error* error)>;

    // Null (after `failed` ran) when the URL cannot be fetched.
    static std::shared_ptr<MedialetsBundleDownload> start(const std::string& url, Finished finished, Failed failed);
    // The whole body into a new file, on the calling thread; the path, or "" on failure (the
    // file removed). The caller removes the file.
    static std::string fetchSynchronously(const std::string& url);

    // The file a download of `url` writes: unique in the temporary folder, keeping the
    // URL's last path component; "" when none can be made.
    static std::string makeTemporaryFile(const std::string& url);

    virtual ~MedialetsBundleDownload() = default;
};
