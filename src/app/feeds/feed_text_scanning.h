// The few things the feed parsers look for in every entry's texts (tags, character
// references, image tags and their addresses, blanks between numbers), found by
// hand-written scanners. Each finds
// exactly what the regular expression in its comment finds (ICU's syntax and meaning: `\s`
// is any White_Space character, `.` any character but a line end), on the UTF-8 texts a
// parsed document gives; run as expressions, they were most of the cost of building a feed's
// entries.
//
//   replaceTagsWithBlanks("<p>Tom <b>&amp;</b> Jerry</p>");       // " Tom  &amp;  Jerry "
//   characterReferences("Tom &amp; Jerry &#8211; &x");             // {"&amp;", "&#8211;"}
//   firstImageSource("<p><img alt='' src=\"/a.jpg\"></p>");        // "/a.jpg"
//   withSelfClosingImageTags("<IMG src=\"a.jpg\" >");               // "<img src=\"a.jpg\" />"
//   whiteSpaceSeparated("51.5 \t -0.12");                          // {"51.5", "-0.12"}
//   std::string_view rest = " 51.5 -0.12"; takeWord(rest);          // "51.5", rest " -0.12"
//
// Pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Every tag replaced by one blank: "<[^>]*>" -> " ".
std::string replaceTagsWithBlanks(std::string_view text);

// A character of what stands between a reference's '&' and its ';': "[#a-zA-Z0-9]".
bool isReferenceCharacter(char c);

// The character references in order, repeats included: every match of "&[#a-zA-Z0-9]*;".
std::vector<std::string_view> characterReferences(std::string_view text);
// The first of them that starts at `from` or after.
std::optional<std::string_view> nextCharacterReference(std::string_view text, std::size_t from);

// The address of the first image tag that has one: capture 1 of the first match of
// "<img.*?src=[\"'](.*?)[\"']".
std::optional<std::string_view> firstImageSource(std::string_view text);

// Image tags written as self-closing, the text outside them untouched: every match of
// "<img\s+([^>]*[^/>\s])\s*>", in any case, replaced by "<img $1 />".
std::string withSelfClosingImageTags(std::string_view text);

// The pieces between runs of blanks, as componentsSeparatedByRegex(text, "\\s+") gives them:
// an empty first piece when the text starts with blanks, no empty last piece, and the whole
// text when it has no blank.
std::vector<std::string_view> whiteSpaceSeparated(std::string_view text);
// Takes the first run of non-blank characters ("\\S+") off the front of `rest`, with the
// blanks before it; empty when only blanks are left.
std::string_view takeWord(std::string_view& rest);
