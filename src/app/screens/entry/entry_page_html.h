// The story page of an entry: the bundle's template "entry_view_header.html", whose seven
// "%@" placeholders take, in order, the title colour (hex, no "#"), the module's script and
// style snippets, the entry's title, author and date, the address of the play button's
// picture, and the body (the entry's content, else its summary, else its title).
//
//   std::string html = entryPageHTML(templateText, *entry, "1D3F66", snippets, playButtonURL);
//
// The title, author and date are text from the feed and are escaped; the body is the
// feed's HTML and stays as it is (a title standing in for a missing body is escaped as
// text). Absent texts fill in as "". The snippets come from the configuration and go in
// as they are.
//
// Pure function; any thread.
#pragma once

#include <string>

class Entry;

std::string entryPageHTML(const std::string& templateText, const Entry& entry, const std::string& titleColourHex,
                          const std::string& snippets, const std::string& playButtonURL);
