// The ad strip's door to the AdMob banner (ad type "admob"): it makes the banner with
// requestAdWithDelegate and answers for the strip as its AdMobDelegate. The strip's answers
// are the old no-argument forms it has always given (publisherId, willPresentFullScreenModal,
// didDismissFullScreenModal), so the banner logs their deprecation notices; the view
// controller that presents landing pages is the strip's owner screen.
//
//   registerAdMobAdAdapter();   // at launch
//
// Main thread only.
#pragma once

void registerAdMobAdAdapter();
