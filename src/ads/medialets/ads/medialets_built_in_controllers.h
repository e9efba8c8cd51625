// The library's own ad controller classes and pages, made known by name (the ad server
// makes controllers by the class an ad names) and hooked into MedialetsAdPages. Called by
// the ad view and the ad server before either makes a controller; idempotent.
#pragma once

void registerMedialetsBuiltInControllers();
