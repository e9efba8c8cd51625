// The body fix of a DoubleClick ad document: its ad is laid out for a page without margins,
// so the first "<body" gets zero margins and a style that keeps the page's own "style"
// render parameter (trimmed of punctuation at both ends, without the quotes and angle
// brackets that would end the attribute or the tag) before "margin:0; padding:0;".
// A document without "<body" is left as it is.
//
//   fixDoubleClickBody("<body>", "color:red;")
//   // "<body leftmargin='0' topmargin='0' marginwidth='0' marginheight='0'
//   //        style='color:red; margin:0; padding:0;'>"
//
// Thread-safe: no state.
#pragma once

#include <string>

std::string fixDoubleClickBody(const std::string& html, const std::string& style);
