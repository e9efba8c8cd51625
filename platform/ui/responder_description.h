// The description of a responder (a view, window or view controller) as the platform
// prints it: "<ClassName: 0x…>", the object's own class and its address, never its frame,
// so a screen keeps its name for its whole life.
//
//   std::string name = platform::responderDescription(*screen);   // "<FeedScreen: 0x5591…>"
//
// Any thread; the object must be alive.
#pragma once

#include <string>

namespace platform {

class Responder;

std::string responderDescription(const Responder& responder);

}  // namespace platform
