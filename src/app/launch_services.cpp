#include "src/app/launch_services.h"

LaunchServices LaunchServices::standard() {
    // Nothing is wired yet: the install ping and push registration, the analytics session,
    // the location service and the intro video each arrive with their own part.
    return LaunchServices{};
}
