/*
 * Builds the body of a form request. The add and set methods collect text fields in postData_ and
 * file parts in fileData_, and buildPostBody turns them, once, into either a URL-encoded string or
 * a multipart body before the base class finishes it. Any file part makes the request stream its
 * body from disk and forces multipart. For multipart, chooseBoundary searches every field, name,
 * content type and file content for the fixed boundary and draws random ones until none occurs.
 * copyWithZone carries the form state into a copy.
 */
#include "src/http/asi_form_data_request.h"

#include <algorithm>
#include <filesystem>

#include "platform/foundation/file_system.h"
#include "platform/foundation/format.h"
#include "platform/foundation/hex.h"
#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/random.h"
#include "platform/foundation/url_escape.h"

namespace {

// The reserved characters that would end or change a form field if sent as they are.
constexpr std::string_view kFormReservedCharacters = ":/?#[]@!$ &'()*+,;=\"<>%{}|\\^~`";
// Bytes read per step (256 KiB) when scanning a file part on disk for the boundary.
constexpr std::size_t kFileScanChunk = 262144;

// A part's header texts (its name and file name between double quotes, its content type)
// must stay on their own header line.
std::string escapeHeaderLineText(const std::string& text, bool quoted) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // A '"' is escaped only for text that sits between quotes; the content type is not quoted,
        // so its quotes pass through. For example, quoted `a"b` followed by CR LF becomes
        // `a%22b%0D%0A`.
        if (c == '"' && quoted)
            out += "%22";
        else if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else
            out += c;
    }
    return out;
}

std::string escapeQuotedHeaderText(const std::string& text) { return escapeHeaderLineText(text, true); }

bool containsBytes(std::string_view haystack, std::string_view needle) {
    // An empty needle counts as absent, since find would otherwise match it at position 0.
    return !needle.empty() && haystack.find(needle) != std::string_view::npos;
}

bool fileContains(const std::string& path, const std::string& needle) {
    auto file = platform::FileHandle::fileHandleForReadingAtPath(path);
    // A file that cannot be opened is treated as not containing the boundary.
    if (!file) return false;
    std::string window;  // the tail of the previous chunk, so a match across chunks is seen
    for (;;) {
        platform::Data chunk = file->readDataOfLength(kFileScanChunk);
        // The scan ends, with no match, when a read returns nothing.
        if (chunk.empty()) return false;
        window.append(chunk.begin(), chunk.end());
        if (containsBytes(window, needle)) return true;
        // Keeps only the last needle.size() - 1 bytes. For a 15-byte boundary, 14 bytes stay,
        // which is just enough to join a match split between two reads without finding one that
        // was already checked.
        if (window.size() >= needle.size()) window.erase(0, window.size() - (needle.size() - 1));
    }
}

}  // namespace

ASIFormDataRequest::ASIFormDataRequest(std::optional<platform::URL> url) : ASIHTTPRequest(std::move(url)) {}

std::shared_ptr<ASIFormDataRequest> ASIFormDataRequest::requestWithURL(std::optional<platform::URL> url) {
    return std::make_shared<ASIFormDataRequest>(std::move(url));
}

std::shared_ptr<ASIHTTPRequest> ASIFormDataRequest::makeRequestOfSameClass(std::optional<platform::URL> url) const {
    return std::make_shared<ASIFormDataRequest>(std::move(url));
}

std::shared_ptr<ASIHTTPRequest> ASIFormDataRequest::copyWithZone() const {
    // The cast relies on the base copy being an ASIFormDataRequest; makeRequestOfSameClass is the
    // override that makes one.
    auto copy = platform::pointerCast<ASIFormDataRequest>(ASIHTTPRequest::copyWithZone());
    copy->postData_ = postData_;
    copy->fileData_ = fileData_;
    copy->postFormat_ = postFormat_;
    copy->stringEncoding_ = stringEncoding_;
    copy->setRequestMethod(requestMethod());
    return copy;
}

// --- text fields -------------------------------------------------------------------------------

void ASIFormDataRequest::addPostValue(const platform::Value& value, const std::string& key) {
    if (!postData_) postData_.emplace();
    // Fields are kept in the order added and duplicates are allowed, so one key can be sent
    // several times.
    postData_->push_back(PostValue{key, value.description()});
}

void ASIFormDataRequest::setPostValue(const platform::Value& value, const std::string& key) {
    // Every field with this key is removed, and the new one goes to the end rather than to the old
    // position.
    if (postData_) std::erase_if(*postData_, [&](const PostValue& field) { return field.key == key; });
    addPostValue(value, key);
}

// --- file parts --------------------------------------------------------------------------------

void ASIFormDataRequest::removeFilePartsForKey(const std::string& key) {
    if (fileData_) std::erase_if(*fileData_, [&](const FilePart& part) { return part.key == key; });
}

void ASIFormDataRequest::addDataWithFileNameAndContentTypeForKey(const platform::Data& data, const std::string& fileName,
                                                                 const std::string& contentType, const std::string& key) {
    if (!fileData_) fileData_.emplace();
    // The part keeps its own copy of the bytes in the variant, so later changes to the caller's
    // data do not reach the body.
    fileData_->push_back(FilePart{data, contentType.empty() ? "application/octet-stream" : contentType, fileName, key});
}

void ASIFormDataRequest::addDataForKey(const platform::Data& data, const std::string& key) {
    addDataWithFileNameAndContentTypeForKey(data, "file", "", key);
}

void ASIFormDataRequest::setDataWithFileNameAndContentTypeForKey(const platform::Data& data, const std::string& fileName,
                                                                 const std::string& contentType, const std::string& key) {
    removeFilePartsForKey(key);
    addDataWithFileNameAndContentTypeForKey(data, fileName, contentType, key);
}

void ASIFormDataRequest::setDataForKey(const platform::Data& data, const std::string& key) {
    removeFilePartsForKey(key);
    addDataForKey(data, key);
}

void ASIFormDataRequest::addFileWithFileNameAndContentTypeForKey(const std::string& path, const std::string& fileName,
                                                                 const std::string& contentType, const std::string& key) {
    bool isDirectory = false;
    // The part is still recorded below; failWhenStarted only makes the request fail once it is
    // started.
    if (!platform::fileExists(path, &isDirectory) || isDirectory)
        failWhenStarted(asiError(asi_error::kInternalErrorWhileBuildingRequest, platform::format("No file exists at %@", path)));
    // An empty file name takes the path's last component, e.g. "/tmp/a/photo.jpg" gives
    // "photo.jpg".
    std::string name = fileName.empty() ? std::filesystem::path(path).filename().string() : fileName;
    std::string type = contentType;
    if (type.empty()) type = mimeTypeForFileAtPath(path).value_or("application/octet-stream");
    if (!fileData_) fileData_.emplace();
    fileData_->push_back(FilePart{path, type, name, key});
}

void ASIFormDataRequest::addFileForKey(const std::string& path, const std::string& key) {
    addFileWithFileNameAndContentTypeForKey(path, "", "", key);
}

void ASIFormDataRequest::setFileWithFileNameAndContentTypeForKey(const std::string& path, const std::string& fileName,
                                                                 const std::string& contentType, const std::string& key) {
    removeFilePartsForKey(key);
    addFileWithFileNameAndContentTypeForKey(path, fileName, contentType, key);
}

void ASIFormDataRequest::setFileForKey(const std::string& path, const std::string& key) {
    removeFilePartsForKey(key);
    addFileForKey(path, key);
}

// --- body --------------------------------------------------------------------------------------

std::string ASIFormDataRequest::encodeURL(const std::string& text) const {
    // Text that cannot be converted becomes "", so a field is then sent as "key=" or "=value".
    return platform::stringByAddingPercentEscapesUsingEncoding(text, stringEncoding_, kFormReservedCharacters)
        .value_or("");
}

void ASIFormDataRequest::appendPostString(const std::string& text) {
    if (auto bytes = platform::encodeString(text, stringEncoding_)) appendPostData(*bytes);
}

void ASIFormDataRequest::buildPostBody() {
    // The body is built once; later calls leave it unchanged.
    if (haveBuiltPostBody()) return;
    bool hasFields = postData_ && !postData_->empty();
    bool hasFiles = fileData_ && !fileData_->empty();
    if (hasFields || hasFiles) {
        // Streaming is switched on before any part is appended, so the appended bytes go to the
        // temporary file rather than memory.
        if (hasFiles) setShouldStreamPostDataFromDisk(true);
        if (postFormat_ == kURLEncodedPostFormat)
            buildURLEncodedPostBody();
        else
            buildMultipartFormDataPostBody();
    }
    // Called even for an empty form, so the base class still finishes the body.
    ASIHTTPRequest::buildPostBody();
}

void ASIFormDataRequest::buildURLEncodedPostBody() {
    if (fileData_ && !fileData_->empty()) {
        // Files cannot be URL-encoded.
        postFormat_ = kMultipartFormDataPostFormat;
        buildMultipartFormDataPostBody();
        return;
    }
    addRequestHeader("Content-Type", platform::format("application/x-www-form-urlencoded; charset=%@",
                                                      platform::ianaCharsetNameForEncoding(stringEncoding_)));
    if (!postData_) return;
    for (std::size_t i = 0; i < postData_->size(); ++i) {
        const auto& field = (*postData_)[i];
        // The pairs are joined by '&' with none after the last: fields a=1 and b=2 give "a=1&b=2".
        appendPostString(platform::format("%@=%@%@", encodeURL(field.key), encodeURL(field.value),
                                          i + 1 < postData_->size() ? "&" : ""));
    }
}

bool ASIFormDataRequest::bodyContains(const std::string& boundary) const {
    auto encoded = [&](const std::string& text) {
        // Names and values are compared as the bytes that will be sent; the raw text is used when
        // encoding fails.
        auto bytes = platform::encodeString(text, stringEncoding_, true);
        return bytes ? std::string(bytes->begin(), bytes->end()) : text;
    };
    if (postData_)
        for (const auto& field : *postData_)
            if (containsBytes(encoded(field.key), boundary) || containsBytes(encoded(field.value), boundary)) return true;
    if (fileData_)
        for (const auto& part : *fileData_) {
            if (containsBytes(encoded(part.key), boundary) || containsBytes(encoded(part.fileName), boundary) ||
                containsBytes(encoded(part.contentType), boundary))
                return true;
            // Data in memory is searched directly; a path is read from disk in chunks.
            if (const auto* data = std::get_if<platform::Data>(&part.data)) {
                std::string_view bytes(reinterpret_cast<const char*>(data->data()), data->size());
                if (containsBytes(bytes, boundary)) return true;
            } else if (fileContains(std::get<std::string>(part.data), boundary)) {
                return true;
            }
        }
    return false;
}

std::string ASIFormDataRequest::chooseBoundary() const {
    std::string boundary = kASIFormDataBoundary;
    while (bodyContains(boundary))
        boundary = std::string(kASIFormDataBoundary) + "-" + platform::hexString(platform::randomBytes(16));
    return boundary;
}

void ASIFormDataRequest::buildMultipartFormDataPostBody() {
    std::string boundary = chooseBoundary();
    addRequestHeader("Content-Type", platform::format("multipart/form-data; charset=%@; boundary=%@",
                                                      platform::ianaCharsetNameForEncoding(stringEncoding_), boundary));
    // The body opens with "--B\r\n" and closes with "\r\n--B--\r\n", with separators only between
    // parts. A single field a=1 gives "--B\r\nContent-Disposition: form-data;
    // name=\"a\"\r\n\r\n1\r\n--B--\r\n".
    appendPostString(platform::format("--%@\r\n", boundary));
    std::string separator = platform::format("\r\n--%@\r\n", boundary);

    std::size_t fieldCount = postData_ ? postData_->size() : 0;
    std::size_t fileCount = fileData_ ? fileData_->size() : 0;
    for (std::size_t i = 0; i < fieldCount; ++i) {
        const auto& field = (*postData_)[i];
        appendPostString(platform::format("Content-Disposition: form-data; name=\"%@\"\r\n\r\n",
                                          escapeQuotedHeaderText(field.key)));
        appendPostString(field.value);
        // A separator follows a field only when another field or any file part comes after it.
        if (i + 1 < fieldCount || fileCount > 0) appendPostString(separator);
    }
    for (std::size_t i = 0; i < fileCount; ++i) {
        const auto& part = (*fileData_)[i];
        appendPostString(platform::format("Content-Disposition: form-data; name=\"%@\"; filename=\"%@\"\r\n",
                                          escapeQuotedHeaderText(part.key), escapeQuotedHeaderText(part.fileName)));
        // The content type is not quoted, so only its CR and LF are escaped.
        appendPostString(platform::format("Content-Type: %@\r\n\r\n", escapeHeaderLineText(part.contentType, false)));
        if (const auto* data = std::get_if<platform::Data>(&part.data))
            appendPostData(*data);
        else
            appendPostDataFromFile(std::get<std::string>(part.data));
        if (i + 1 < fileCount) appendPostString(separator);
    }
    // The closing delimiter has two trailing dashes, which mark the end of the last part.
    appendPostString(platform::format("\r\n--%@--\r\n", boundary));
}
