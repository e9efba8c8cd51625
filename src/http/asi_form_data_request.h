// ASIFormDataRequest: an ASIHTTPRequest whose body is an HTML form: named text fields and
// file parts, sent URL-encoded ("application/x-www-form-urlencoded") or as multipart form
// data. A request with file parts always goes as multipart, and its body is written to a
// temporary file (0600, removed when the request is done) and streamed from there.
//
//   auto post = ASIFormDataRequest::requestWithURL(url);
//   post->setPostValue("Hello", "subject");
//   post->setDataWithFileNameAndContentTypeForKey(jpeg, "photo.jpg", "image/jpeg", "photo");
//   post->setDelegate(screen);
//   post->startAsynchronous();
//
// Multipart parts are separated by the boundary "0xKhTmLbOuNdArY" unless that text occurs
// in what is sent; a random boundary is then chosen, so a part can never end early. Field
// and file names have '"', CR and LF escaped (%22, %0D, %0A), and content types their CR
// and LF, so they cannot break out of their header line.
//
// A file part naming no file (or a folder) makes error() answer "No file exists at <path>"
// at once; the request sends nothing and reports that failure to its delegate and queue
// when it is started.
//
// Threads: fill the form before starting the request; the body is built on the request's
// thread when it starts.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/foundation/data.h"
#include "platform/foundation/string_encoding.h"
#include "platform/foundation/value.h"
#include "src/http/asi_http_request.h"

inline constexpr const char* kASIFormDataBoundary = "0xKhTmLbOuNdArY";

class ASIFormDataRequest : public ASIHTTPRequest {
public:
    // One text field: {"key", "value"}.
    struct PostValue {
        std::string key;
        std::string value;
    };
    // One file part: the bytes in memory or the path of a file to copy them from.
    struct FilePart {
        std::variant<platform::Data, std::string> data;
        std::string contentType;
        std::string fileName;
        std::string key;
    };

    static constexpr int kURLEncodedPostFormat = 1;
    static constexpr int kMultipartFormDataPostFormat = 0;

    explicit ASIFormDataRequest(std::optional<platform::URL> url);  // initWithURL
    static std::shared_ptr<ASIFormDataRequest> requestWithURL(std::optional<platform::URL> url);

    // --- text fields (the value's description is sent: numbers are welcome) -------------

    void addPostValue(const platform::Value& value, const std::string& key);
    // Removes every field named `key` first.
    void setPostValue(const platform::Value& value, const std::string& key);

    // --- file parts from memory ----------------------------------------------------------

    // An empty content type becomes "application/octet-stream".
    void addDataWithFileNameAndContentTypeForKey(const platform::Data& data, const std::string& fileName,
                                                 const std::string& contentType, const std::string& key);
    // File name "file".
    void addDataForKey(const platform::Data& data, const std::string& key);
    void setDataWithFileNameAndContentTypeForKey(const platform::Data& data, const std::string& fileName,
                                                 const std::string& contentType, const std::string& key);
    void setDataForKey(const platform::Data& data, const std::string& key);

    // --- file parts from disk ------------------------------------------------------------

    // A path that is not a regular file fails the request at once (code 6, "No file exists
    // at %@"). An empty file name becomes the path's last component, an empty content type
    // the file's MIME type.
    void addFileWithFileNameAndContentTypeForKey(const std::string& path, const std::string& fileName,
                                                 const std::string& contentType, const std::string& key);
    void addFileForKey(const std::string& path, const std::string& key);
    void setFileWithFileNameAndContentTypeForKey(const std::string& path, const std::string& fileName,
                                                 const std::string& contentType, const std::string& key);
    void setFileForKey(const std::string& path, const std::string& key);

    // --- body ----------------------------------------------------------------------------

    // Percent-escapes, in `stringEncoding`, everything a URL does not allow and the
    // reserved characters that would change the meaning of a form field; "" when the text
    // cannot be converted.
    std::string encodeURL(const std::string& text) const;
    // Appends the text's bytes in `stringEncoding`.
    void appendPostString(const std::string& text);
    void buildPostBody() override;
    void buildURLEncodedPostBody();
    void buildMultipartFormDataPostBody();

    std::shared_ptr<ASIHTTPRequest> copyWithZone() const override;

    // --- properties ----------------------------------------------------------------------

    const std::optional<std::vector<PostValue>>& postData() const { return postData_; }
    void setPostData(std::optional<std::vector<PostValue>> data) { postData_ = std::move(data); }
    const std::optional<std::vector<FilePart>>& fileData() const { return fileData_; }
    void setFileData(std::optional<std::vector<FilePart>> data) { fileData_ = std::move(data); }
    int postFormat() const { return postFormat_; }
    void setPostFormat(int format) { postFormat_ = format; }
    platform::StringEncoding stringEncoding() const { return stringEncoding_; }
    void setStringEncoding(platform::StringEncoding encoding) { stringEncoding_ = encoding; }

protected:
    std::shared_ptr<ASIHTTPRequest> makeRequestOfSameClass(std::optional<platform::URL> url) const override;

private:
    void removeFilePartsForKey(const std::string& key);
    // The boundary for this body: the fixed one unless it occurs in what is sent.
    std::string chooseBoundary() const;
    bool bodyContains(const std::string& text) const;

    std::optional<std::vector<PostValue>> postData_;
    std::optional<std::vector<FilePart>> fileData_;
    int postFormat_ = kURLEncodedPostFormat;
    platform::StringEncoding stringEncoding_ = platform::StringEncoding::UTF8;
};
