// What the library's two movie roads (the movie ad and a page's video) share: the movie a
// text names and the "Advertisement" bar whose Done button ends the movie.
//
//   auto movie = resolveAdMovie(text, {adFolder}, [&] { return ad->mainFilePath(); });
//   if (movie.url) player = std::make_shared<platform::MoviePlayerController>(movie.url);
//   overlay->addSubview(makeAdvertisementBar(self, [weak] { ... }));
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/url.h"

namespace platform {
class NavigationBar;
}

struct MMAdMovie {
    std::optional<platform::URL> url;  // none: the text names nothing the ad may play
    bool streamed = false;              // the text begins with "http" (any case)
};

// A text beginning with "http" (any case) is a stream, played as given. One beginning with
// "file" plays only when its path lies inside one of `folders`. Anything else is a file of
// the ad: `localPath()` gives its path (none: refused), played as a file URL.
MMAdMovie resolveAdMovie(const std::string& text, const std::vector<std::string>& folders,
                         const std::function<std::optional<std::string>()>& localPath);

// A 480 by 44 black bar titled "Advertisement" whose Done button calls `done` (the button's
// target is `target`).
std::shared_ptr<platform::NavigationBar> makeAdvertisementBar(const std::shared_ptr<void>& target, std::function<void()> done);
