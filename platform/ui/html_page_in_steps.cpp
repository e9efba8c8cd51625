#include "platform/ui/html_page_in_steps.h"

#include <utility>

namespace platform {

HTMLPageInSteps::HTMLPageInSteps(std::string html, std::string encoding, std::size_t sliceBytes)
    : text_(std::move(html)),
      encoding_(std::move(encoding)),
      sliceBytes_(sliceBytes),
      reader_([this](Coroutine& self) {
          // Between two slices the step ends; the next one answers whether to read on.
          auto goOn = [this, &self] {
              self.yield();
              return goOn_;
          };
          page_ = HTMLPage::parse(text_, encoding_, goOn, sliceBytes_);
      }) {}

HTMLPageInSteps::~HTMLPageInSteps() {
    goOn_ = false;
    try {
        while (reader_.underWay() && reader_.resume()) {
        }
    } catch (...) {
        // A read ended by a failure (memory) is over all the same.
    }
}

bool HTMLPageInSteps::step(bool goOn) {
    goOn_ = goOn;
    return !reader_.resume();
}

}  // namespace platform
