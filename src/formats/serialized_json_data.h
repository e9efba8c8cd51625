// CSerializedJSONData: bytes that are already JSON text, written out unchanged by the
// JSON writers. Immutable after construction; any thread.
#pragma once

#include "platform/foundation/data.h"

class CSerializedJSONData {
public:
    explicit CSerializedJSONData(platform::Data data) : data_(std::move(data)) {}
    const platform::Data& data() const { return data_; }

private:
    platform::Data data_;
};
