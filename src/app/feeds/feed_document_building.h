// The document of a downloaded feed body, and the text encoding it is read in.
//
// Feeds declare their encoding, often wrongly: many send UTF-8 while declaring Latin-1, and
// Arabic-language feeds often send Windows-1256 while declaring something else. The chain:
//   1. A body that is UTF-8 text and whose first bytes name UTF-8 is read as UTF-8, once,
//      whatever comes of it.
//   2. Otherwise the encoding the first bytes name (platform::xmlEncodingNamedByBytes: a
//      byte-order mark, the first bytes of UTF-16 or UTF-32, the declaration, blanks
//      before it passed over) when it spells ASCII in other bytes (UTF-16, UTF-32, UTF-7,
//      ISO-2022): such text is no other encoding's.
//   3. A body whose Windows-1256 reading contains encoding="windows-1256" (in any case) as
//      Windows-1256, any other as UTF-8: text in a single-byte or East Asian encoding is
//      almost never valid UTF-8, so a body that is valid UTF-8 is read as such, whatever
//      it declares.
//   4. The encoding the first bytes name (windows-1251, KOI8-R, Shift_JIS, GB18030, ...).
//   5. ISO Latin 1, then UTF-16, then ASCII.
// Each step runs when the ones before gave no document or an empty one; the last attempt
// stands. A reading in an encoding the bytes are not valid in gives no document (it is
// never patched up with replacement characters), so the chain goes on to the next. Text in
// any encoding but UTF-8 is converted to UTF-8 before it is read. An EBCDIC declaration
// names nothing here (its code page is named only in itself). A document refused for its
// entity substitution, a crowded tag or too many distinct names (xml_input_limits.h) ends
// the chain: every reading would refuse it again.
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
