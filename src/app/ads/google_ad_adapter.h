// The ad strip's door to the Google ad library (ad types "dart" and "google_adsense"): it
// creates a GADAdViewController with initWithDelegate:, sets the size the strip asks for
// and loads the strip's request attributes ({"k": tag}); the controller's view is the ad.
// Its delegate object answers for the strip: a finished ad document is the strip's
// adControllerDidFinishLoading, a failure its adController:failedWithError:, a click takes
// the strip's action model (1: the website view) and the website view is presented over
// the strip's owner screen.
//
//   registerGoogleAdAdapter();   // at launch
//
// Main thread only.
#pragma once

void registerGoogleAdAdapter();
