// The ad strip's door to the Millennial Media client (ad type "millennial"): it creates the
// client's view with adWithFrameTypeApidDelegate (the strip's frame, the type the strip
// asks for, the configured tag as placement id) and answers for the strip as the view's
// delegate: adRequestSucceeded: becomes the strip's success, the failure, tap, refresh and
// open-app events its log lines. The client's queries are left unanswered, so it runs
// with its own defaults.
//
//   registerMillennialAdAdapter();   // at launch
//
// Main thread only.
#pragma once

void registerMillennialAdAdapter();
