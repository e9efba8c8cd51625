// Where a link from feed content may lead. Feed entries come from the network, so a link
// in one is outside input: web addresses open in the application's web page screen,
// e-mail, telephone and text-message links go to the system, and everything else (local
// files, script and data addresses, unknown schemes, text that is no address at all) is
// refused.
//
//   switch (classifyContentLink(url)) {
//       case ContentLinkKind::WebPage: showWebPage(url); break;
//       case ContentLinkKind::System: application->openURL(url); break;
//       case ContentLinkKind::Refused: break;
//   }
//
// Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

enum class ContentLinkKind { WebPage, System, Refused };

// By the address's scheme (case-insensitive, blanks around the text ignored): "http" and
// "https" -> WebPage; "mailto", "tel" and "sms" -> System; anything else -> Refused.
ContentLinkKind classifyContentLink(std::string_view url);

// The scheme of an absolute address, lower-cased; empty when the text has none.
std::string contentLinkScheme(std::string_view url);
