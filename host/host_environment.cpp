/*
 * Checks the host's environment variables before launch. Each is looked up by turning a setting's
 * name into its variable name, and only a variable that is set gets checked. The seconds variable
 * goes through the same reader as `wait` and --run-for, and the folder variable is checked against
 * the file system. The first unusable variable ends the check.
 */
#include "host/host_environment.h"

#include <cstdlib>

#include "host/host_script.h"
#include "platform/device/movie_player_controller.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/settings.h"
#include "platform/ui/image_picker_controller.h"

namespace {

// The variable's value, when it is set.
const char* environmentValue(const platform::Setting& setting, std::string* name) {
    *name = platform::Settings::environmentVariableName(setting.name);
    // `name` is filled in before the lookup, so the caller can put it in its message.
    return std::getenv(name->c_str());
}

}  // namespace

bool hostEnvironmentIsUsable(std::string* error) {
    std::string name;
    if (const char* seconds = environmentValue(platform::kMoviePlaybackSecondsSetting, &name)) {
        if (!readSeconds(seconds)) {
            *error = name + " " + secondsWanted(seconds);
            return false;
        }
    }
    if (const char* folder = environmentValue(platform::kPhotoLibraryFolderSetting, &name)) {
        bool isFolder = false;
        if (!platform::fileExists(folder, &isFolder) || !isFolder) {
            *error = name + " names no folder: \"" + folder + "\"";
            return false;
        }
    }
    return true;
}
