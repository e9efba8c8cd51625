/*
 * Renders a view tree as indented text. describeView and describe run the layout pass first, then
 * describeInto walks the tree depth first, writing one line per view and indenting each level of
 * subviews by two more spaces. describe also updates the screen before reading it, and adds one
 * line for each visible modal panel after the window's tree.
 */
#include "platform/ui/describe.h"

#include "platform/foundation/format.h"
#include "platform/ui/modal_panel.h"
#include "platform/ui/screen_update.h"
#include "platform/ui/window.h"

namespace platform {

namespace {

std::string number(double v) {
    // Turns -0 into 0, so a frame never prints as "-0".
    if (v == 0) v = 0;
    return format("%g", v);
}

void describeInto(const View& v, int depth, std::string& out) {
    // Returning here also leaves out every subview of this view, because the recursion happens
    // below.
    if (v.isHidden() || v.alpha() < 0.01) return;
    Rect f = v.frame();
    out.append(std::size_t(depth) * 2, ' ');
    out += v.kindName() + " (" + number(f.origin.x) + ", " + number(f.origin.y) + ", " + number(f.size.width) + ", " +
           number(f.size.height) + ")";
    std::vector<std::string> attrs;
    v.describeAttributes(attrs);
    if (v.tag() != 0) attrs.push_back(format("tag=%d", v.tag()));
    if (v.alpha() < 1) attrs.push_back("alpha=" + number(v.alpha()));
    for (auto& a : attrs) out += " " + a;
    out += "\n";
    for (auto& sub : v.describedSubviews()) describeInto(*sub, depth + 1, out);
}

}  // namespace

std::string describeView(const std::shared_ptr<View>& view) {
    if (!view) return {};
    view->layoutIfNeeded();
    std::string out;
    describeInto(*view, 0, out);
    return out;
}

std::string describe(const std::shared_ptr<Window>& window) {
    updateScreen();
    std::string out;
    if (window) {
        window->layoutIfNeeded();
        describeInto(*window, 0, out);
    }
    for (auto& panel : ModalPanel::visiblePanels()) out += panel->panelDescription() + "\n";
    return out;
}

}  // namespace platform
