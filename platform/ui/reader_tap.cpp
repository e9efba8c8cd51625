#include "platform/ui/reader_tap.h"

namespace platform {

namespace {

int openTaps = 0;

}  // namespace

ReaderTap::ReaderTap(bool tapped) : opened_(tapped) {
    if (opened_) ++openTaps;
}

ReaderTap::~ReaderTap() {
    if (opened_) --openTaps;
}

bool ReaderTap::active() { return openTaps > 0; }

}  // namespace platform
