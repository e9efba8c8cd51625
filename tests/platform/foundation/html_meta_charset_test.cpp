// The encoding a page names in its first 1,024 bytes, found as browsers find it: pages of the
// shapes HTML parsers' encoding tests hold (comments, tags whose attribute values hold a meta,
// a meta cut off, pragmas, quoting, the 1,024 bytes), each after text beyond ASCII that is
// not UTF-8, so that a page naming nothing reads as windows-1252 and one naming UTF-8
// shows it was the meta that decided.
#include "platform/foundation/html_meta_charset.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/text_encoding_decision.h"

namespace platform {
namespace {

TEST(HTMLMetaCharset, PagesDecideAsTheStandardsPrescanDecides) {
    // Not UTF-8: 0xE9 is é in windows-1252 and in ISO-8859-2 alike.
    const std::string text = "<p>caf\xE9</p>";
    const std::string latin2 = "<meta charset=\"iso-8859-2\">";
    struct Case {
        std::string page;
        const char* encoding;
    };
    const Case cases[] = {
        {latin2, "ISO-8859-2"},
        {"<META CHARSET=ISO-8859-2>", "ISO-8859-2"},
        {"<meta/charset=iso-8859-2>", "ISO-8859-2"},
        {"<meta charset = 'iso-8859-2' >", "ISO-8859-2"},
        {"<meta charset=\" iso-8859-2 \">", "ISO-8859-2"},
        {"<metacharset=iso-8859-2>", "windows-1252"},
        {"<meta>" + latin2, "ISO-8859-2"},
        // Comments.
        {"<!-- " + latin2 + " --><meta charset=\"utf-8\">", "UTF-8"},
        {"<!-- " + latin2 + " -->", "windows-1252"},
        {"<!-->" + latin2, "ISO-8859-2"},
        {"<!--->" + latin2, "ISO-8859-2"},
        {"<!-- -- >" + latin2 + "-->", "windows-1252"},
        {"<!--" + latin2, "windows-1252"},
        // A meta inside another tag, or a markup declaration.
        {"<title x='" + latin2 + "'>", "windows-1252"},
        {"<div title='" + latin2 + "'><meta charset=utf-8>", "UTF-8"},
        {"</div title='" + latin2 + "'>", "windows-1252"},
        {"<!DOCTYPE html " + latin2, "windows-1252"},
        {"<?php " + latin2, "windows-1252"},
        {"<p a=b c" + latin2, "windows-1252"},
        {"<div>" + latin2 + "</div>", "ISO-8859-2"},
        // The prescan reads no script: a meta in a script's string counts.
        {"<script>document.write('" + latin2 + "')</script>", "ISO-8859-2"},
        // Pragmas.
        {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-2\">", "ISO-8859-2"},
        {"<meta content=\"text/html; charset=iso-8859-2\" http-equiv=\"content-type\">", "ISO-8859-2"},
        {"<meta content=\"text/html; charset=iso-8859-2\">", "windows-1252"},
        {"<meta http-equiv=\"refresh\" content=\"text/html; charset=iso-8859-2\">", "windows-1252"},
        {"<meta http-equiv=\"content-type\" content=\"text/html;charset =  iso-8859-2\">", "ISO-8859-2"},
        {"<meta http-equiv=\"content-type\" content=\"charset='iso-8859-2'\">", "ISO-8859-2"},
        {"<meta http-equiv=\"content-type\" content=\"charset='iso-8859-2\">", "windows-1252"},
        {"<meta http-equiv=\"content-type\" content=\"charset=&quot;iso-8859-2&quot;\">", "windows-1252"},
        {"<meta http-equiv=\"content-type\" content=\"charset; charset=iso-8859-2\">", "ISO-8859-2"},
        {"<meta http-equiv=\"content-type\" content=\"charset=bogus\">" + latin2, "ISO-8859-2"},
        {"<meta http-equiv=\"content-type\" content=\"charset=iso-8859-2\" charset=\"utf-8\">", "UTF-8"},
        // Each name once: the first decides.
        {"<meta charset=\"bogus\" charset=\"iso-8859-2\">", "windows-1252"},
        {"<meta charset=\"iso-8859-2\" charset=\"utf-8\">", "ISO-8859-2"},
        {"<meta charset=\"bogus\">" + latin2, "ISO-8859-2"},
        // What the bytes read in single bytes cannot be.
        {"<meta charset=\"utf-16le\">", "UTF-8"},
        {"<meta charset=\"x-user-defined\">", "windows-1252"},
        // A meta never closed, or past the first 1,024 bytes.
        {"<meta charset=\"iso-8859-2\"", "windows-1252"},
        {"<meta charset=iso-8859-2", "windows-1252"},
        {"<textarea>" + std::string(1100, ' ') + latin2 + "</textarea>", "windows-1252"},
        {std::string(1024 - text.size() - latin2.size(), ' ') + latin2, "ISO-8859-2"},
        {std::string(1025 - text.size() - latin2.size(), ' ') + latin2, "windows-1252"},
    };
    for (const Case& c : cases) {
        std::string page = text + c.page;
        TextEncodingDecision decision = pageTextEncoding(page, "");
        EXPECT_EQ(webEncodingName(decision.encoding), std::string_view(c.encoding)) << c.page;
        if (decision.encoding != WebEncoding::UTF8) {
            EXPECT_NE(decodedText(page, decision).find("caf\u00e9"), std::string::npos) << c.page;
        }
    }
}

}  // namespace
}  // namespace platform
