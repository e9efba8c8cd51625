// CSerializedJSONData: bytes that are already JSON text, written out unchanged by the
// JSON writers, at the top or anywhere inside arrays and dictionaries (a Value holds it as
// an object: Value(std::make_shared<CSerializedJSONData>(bytes))). The bytes are not
// checked: whoever makes one vouches that they are JSON. Immutable after construction;
// any thread.
#pragma once

#include <string>

#include "platform/foundation/data.h"
#include "platform/foundation/value.h"

class CSerializedJSONData : public platform::ValueObject {
public:
    explicit CSerializedJSONData(platform::Data data) : data_(std::move(data)) {}
    const platform::Data& data() const { return data_; }

    std::string className() const override { return "CSerializedJSONData"; }
    bool isEqual(const platform::ValueObject& other) const override {
        auto* o = dynamic_cast<const CSerializedJSONData*>(&other);
        return o && o->data_ == data_;
    }

private:
    platform::Data data_;
};
