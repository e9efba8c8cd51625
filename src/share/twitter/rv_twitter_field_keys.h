// RVTwitterFieldKeys: the keys of one reply's records, one per element name. A reply
// repeats the same few names in every record, and a key longer than a string holds in
// place is a heap block of its own; the copies handed out here share one block per name
// instead. It keeps at most kKept names, so a reply of ever new names costs no more than
// making each key afresh.
//
// Owned by one parser, on the parser's thread.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/foundation/value.h"

class RVTwitterFieldKeys {
public:
    static constexpr std::size_t kKept = 32;

    platform::ValueString key(std::string_view name);

private:
    std::vector<platform::ValueString> kept_;  // long names only: short ones cost nothing to make
};
