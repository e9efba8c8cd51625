// Plain text placed into HTML that the application writes (story pages, e-mail bodies):
// escaped so that text from a feed shows as text and never becomes markup or leaves an
// attribute.
//
// Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// & < > " ' as character references; everything else unchanged.
std::string htmlEscaped(std::string_view text);

// Fills the "%@" placeholders of `text`, in order, with `values` (a placeholder past the
// last value gets ""); "%%" becomes "%"; any other "%" stays as it is. The values are
// inserted as given and never read as placeholders themselves.
std::string fillPlaceholders(std::string_view text, const std::vector<std::string>& values);
