// describe(window): the visible screen as indented text, one view per line, for tests and
// the host. Each line is the view's kind, its frame in its superview, and what it shows:
//
//   Window (0, 0, 320, 480)
//     View (0, 20, 320, 460)
//       NavigationBar (0, 0, 320, 44) title="News" right="[refresh]"
//       TableView (0, 44, 320, 367) sections=1 rows=12 content={320, 1140}
//         TableViewCell (0, 0, 320, 95) row=[0, 0] text="First story" accessory=disclosure
//       TabBar (0, 411, 320, 49) items=["News"*, "Photos", "More"]
//   AlertView title="Remote Notification" message="Hello" buttons=["ok" (cancel)]
//
// Hidden and fully transparent views (and what they hold) are left out; a view with a tag
// or a partial alpha says so. Alerts and action sheets that show come last. The layout
// pass runs first, so tables list the rows they show.
//
// Main thread only.
#pragma once

#include <memory>
#include <string>

namespace platform {

class View;
class Window;

std::string describe(const std::shared_ptr<Window>& window);
// One view and what it holds, at indentation 0.
std::string describeView(const std::shared_ptr<View>& view);

}  // namespace platform
