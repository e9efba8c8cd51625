#include "src/ads/admob/admob_landing_pages.h"

#include <memory>
#include <string>

#include "platform/foundation/bundle.h"
#include "platform/foundation/numeric_compare.h"
#include "platform/foundation/singletons.h"

int AdMobVideoViewController::audioRoute() { return 0; }

namespace {

// Asked once per launch: the application's build system does not change while it runs.
struct NewMovieAPIAnswer {
    bool value = true;
};

bool computeHasNewMovieAPI() {
    // This platform's movie player is the newer one (control styles, a background view); an
    // application built against a system before 3.2 does not reach it.
    const platform::Value& sdkName = platform::Bundle::mainBundle()->objectForInfoDictionaryKey("DTSDKName");
    const std::string* name = sdkName.stringIf();
    if (!name) return true;
    auto digit = name->find_first_of("0123456789");
    if (digit == std::string::npos) return true;
    return platform::compareNumerically(name->substr(digit), "3.2") >= 0;
}

}  // namespace

bool AdMobVideoViewController::hasNewMovieAPI() {
    return platform::Singletons::instance<NewMovieAPIAnswer>([] {
               return std::make_shared<NewMovieAPIAnswer>(NewMovieAPIAnswer{computeHasNewMovieAPI()});
           })->value;
}
