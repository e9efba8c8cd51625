// The ad strip's door to the Medialets ad view (ad type "medialets"): it makes the view
// with the platform's frame initialiser on the strip's frame, prepares it for the strip's
// slot (slot type and name as the strip gives them, no keywords, loaded at once; the
// answer is not needed: without an ad the view waits for the next download) and answers
// for the strip as its delegate: adViewDidFinishRendering becomes the strip's success.
// Every other message keeps the view's defaults. When the strip goes, the view's
// controller is unloaded before its delegate is cleared.
//
//   registerMedialetsAdAdapter();   // at launch
//
// Main thread only.
#pragma once

void registerMedialetsAdAdapter();
