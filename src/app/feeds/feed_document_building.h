// The document of a downloaded feed body, and the text encoding it is read in.
//
// Feeds declare their encoding, often wrongly, and Arabic-language feeds often send
// Windows-1256 while declaring something else; this chain is the one the application has
// always applied:
//   1. A body that is UTF-8 text and whose XML declaration names "UTF-8" or "utf-8" is
//      read as UTF-8, once, whatever comes of it.
//   2. Otherwise a body whose Windows-1256 reading contains encoding="windows-1256" (in
//      any case) is read as Windows-1256, any other as UTF-8.
//   3. When that gives no document or an empty one: ISO Latin 1, then UTF-16, then ASCII;
//      the last attempt stands.
// A reading in an encoding the bytes are not valid in gives no document (it is never
// patched up with replacement characters), so the chain goes on to the next encoding. A
// document refused for its entity substitution, a crowded tag or too many distinct names
// (xml_input_limits.h) ends the chain: every reading would refuse it again.
//
//   platform::Error error;
//   std::shared_ptr<CXMLDocument> doc = buildFeedDocument(body, &error);   // null: nothing readable
//
// Any thread; the document belongs to the caller's thread from then on.
#pragma once

#include <memory>

#include "platform/foundation/data.h"
#include "platform/foundation/error.h"
#include "platform/foundation/string_encoding.h"
#include "src/formats/xml_document.h"

// The error is set only when a document was refused (not for bytes that read as nothing).
std::shared_ptr<CXMLDocument> buildFeedDocument(const platform::Data& body, platform::Error* refusal = nullptr);

// One reading: the document of the bytes in that encoding, or null when the bytes are not
// text in it or libxml2 finds no document.
std::shared_ptr<CXMLDocument> buildFeedDocumentWithEncoding(const platform::Data& body,
                                                            platform::StringEncoding encoding);
