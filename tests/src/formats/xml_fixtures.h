// Small XML documents shared by the XML tests.
#pragma once

#include <memory>
#include <string_view>

#include "platform/foundation/data.h"
#include "src/formats/xml_document.h"

// An RSS 2.0 feed with the namespaces and node kinds real feeds carry.
inline constexpr std::string_view kRSSFeed = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE rss [ <!ENTITY publisher "Example News"> ]>
<?xml-stylesheet type="text/xsl" href="feed.xsl"?>
<rss version="2.0" xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:media="http://search.yahoo.com/mrss/">
  <channel>
    <title>Top stories</title>
    <link>http://news.example.com/</link>
    <!-- generated -->
    <item>
      <title>First &amp; foremost</title>
      <link>http://news.example.com/1</link>
      <description><![CDATA[<p>Body one</p>]]></description>
      <dc:creator>Ann</dc:creator>
      <media:thumbnail url="http://img.example.com/1.jpg" width="64"/>
      <source>&publisher;</source>
    </item>
    <item>
      <title>Second</title>
      <link>http://news.example.com/2</link>
      <description>Plain &lt;b&gt;two&lt;/b&gt;</description>
      <dc:creator>Bob</dc:creator>
    </item>
  </channel>
</rss>
)";

// Parses through the data entry with no options. This entry keeps what it can read from damaged
// markup instead of failing, and it returns null when nothing parses, as with empty data. Tests
// that need the strict string parser call createWithXMLStringOptions themselves.
inline std::shared_ptr<CXMLDocument> parseXML(std::string_view text) {
    return CXMLDocument::createWithDataOptions(platform::dataFromString(text), 0);
}
