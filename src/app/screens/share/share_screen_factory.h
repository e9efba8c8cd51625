// The application's share screens: the factory that the launch installs in ShareScreens.
// It makes the sharing layer's ShareViewController for a request, with an empty message
// text, as the entry page and the web page screen expect.
//
// Main thread only.
#pragma once

#include "src/app/screens/share/share_screens.h"

// Installs the factory for the services the share screen serves.
void installShareScreens();
