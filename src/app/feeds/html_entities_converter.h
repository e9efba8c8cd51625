// HTMLEntitiesConverter: turns the character references that feeds leave in titles and
// descriptions ("&amp;", "&#8217;", "&nbsp;" ...) into the text they stand for, from one
// fixed table shared by the whole process, and rewrites image tags as self-closing so the
// entry page can embed the text as XHTML.
//
//   HTMLEntitiesConverter().convertEntiesInString("Tom &amp; Jerry &ndash; it&#8217;s on");
//   // "Tom & Jerry - it's on"
//
// A reference the table does not know is logged ("Please add this entity to our
// dictionary: %@") and left in the text as it stands.
//
// Any thread: the table is built once and only read afterwards.
#pragma once

#include <string>
#include <string_view>

class HTMLEntitiesConverter {
public:
    HTMLEntitiesConverter();
    std::string convertEntiesInString(std::string_view string) const;
};
