// The document of a downloaded feed body, and the text encoding it is read in.
//
// The encoding is decided where a page's is (platform::feedTextEncoding,
// text_encoding_decision.h): a byte-order mark or the first bytes of UTF-16 or UTF-32, then
// the declaration's label or else the reply's charset, each label read as browsers read it,
// then UTF-8 where the bytes are valid, else windows-1252; bytes that do not decode in the
// encoding decided are U+FFFD. A body that comes out as no document or an empty one in an
// encoding that keeps ASCII is read once more as UTF-16 in the order its zero bytes show
// (text in UTF-16 with neither a mark nor a declaration). Text in any encoding but UTF-8 is
// converted to UTF-8 before it is read. An EBCDIC feed gives no document (its code page is
// named only in itself). A document refused for its entity substitution, a crowded tag or
// too many distinct names (xml_input_limits.h) is not read again: every reading would refuse
// it again.
//
//   platform::Error error;
//   auto doc = buildFeedDocument(body, response.textEncodingName(), &error);   // null: nothing readable
//
// Any thread; the document belongs to the caller's thread from then on.
#pragma once

#include <memory>
#include <string_view>

#include "platform/foundation/data.h"
#include "platform/foundation/error.h"
#include "src/formats/xml_document.h"

// `replyCharset`: the charset of the reply that brought the body, or empty. The error is set
// only when a document was refused (not for bytes that read as nothing).
std::shared_ptr<CXMLDocument> buildFeedDocument(const platform::Data& body, std::string_view replyCharset = {},
                                                platform::Error* refusal = nullptr);
