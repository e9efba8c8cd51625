// Named images from the application bundle: installs the lookup behind
// platform::Image::imageNamed, which finds "header_image.png" or
// "/tabbar_images/news.png" in the main bundle (a leading "/" names the bundle's top).
// Images are cached by name for the launch, as the platform does.
//
// Call once at boot (application_main.h does). Thread-safe.
#pragma once

void installBundleImageLoader();
