// PageControl: a row of dots, one per page, the current one lit. A tap left of the middle
// goes back a page, right of it forward one, and sends ValueChanged.
//
// Main thread only.
#pragma once

#include "platform/ui/control.h"

namespace platform {

class PageControl : public Control {
public:
    explicit PageControl(Rect frame = {});

    long numberOfPages() const { return pages_; }
    void setNumberOfPages(long n);
    long currentPage() const { return current_; }
    void setCurrentPage(long page);
    bool hidesForSinglePage() const { return hidesForSinglePage_; }
    void setHidesForSinglePage(bool on);
    bool defersCurrentPageDisplay() const { return defers_; }
    void setDefersCurrentPageDisplay(bool on) { defers_ = on; }
    void updateCurrentPageDisplay() { setNeedsDisplay(); }
    Size sizeForNumberOfPages(long pages) const;

    void drawRect(const Rect& rect) override;
    std::string kindName() const override { return "PageControl"; }
    void describeAttributes(std::vector<std::string>& out) const override;

protected:
    void tappedAt(Point location, const Event* event) override;

private:
    void updateHidden();

    long pages_ = 0;
    long current_ = 0;
    bool hidesForSinglePage_ = false;
    bool defers_ = false;
};

}  // namespace platform
