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
    // Each distinct reference in the order of its first appearance is replaced everywhere
    // in the text, those an earlier replacement made included ("&amp;lt;" gives "&lt;"
    // unless a "&lt;" stands later in the text). Where no replacement can make or unmake
    // another reference, as in nearly every text, that comes to one pass over the text,
    // which is how it is made then.
    std::string convertEntiesInString(std::string_view string) const;
    // The same, always made one reference at a time over the whole text.
    std::string convertEntiesOneAtATime(std::string_view string) const;

private:
    // The image tags already rewritten.
    std::string converted(std::string text) const;
    std::string replacedOneAtATime(std::string text) const;
};
