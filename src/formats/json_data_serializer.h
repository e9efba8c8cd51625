// CJSONDataSerializer: writes platform values as compact JSON text in UTF-8 bytes.
// Dictionaries are written in their own key order, with no white space anywhere; booleans
// as true/false; other numbers as their platform description ("1", "0.5", "1e+20", and
// "nan"/"inf" for the non-finite ones); data as the string it decodes to in UTF-8.
// Strings escape backslash, double quote, slash and every control character below
// U+0020 (\b \f \n \r \t, else \u00XX). Numbers are written the same in any C locale.
// A CSerializedJSONData, at the top or held as an object anywhere inside, is written as
// its bytes.
//
// A value JSON has no form for (a date) throws platform::Exception "NSGenericException"
// "Cannot serialize data of type '<class>'"; data that is not UTF-8 throws
// "Could not serialize object '<description>'".
//
// Stateless and thread-safe.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/data.h"
#include "platform/foundation/value.h"
#include "src/formats/serialized_json_data.h"

class CJSONDataSerializer {
public:
    static std::shared_ptr<CJSONDataSerializer> serializer();

    platform::Data serializeObject(const platform::Value& object) const;
    // Already-JSON bytes come out unchanged.
    platform::Data serializeObject(const CSerializedJSONData& object) const { return object.data(); }
    platform::Data serializeDictionary(const platform::Dictionary& dictionary) const;
    platform::Data serializeArray(const platform::Array& array) const;
    platform::Data serializeString(std::string_view string) const;
    platform::Data serializeNumber(const platform::Value& number) const;
    platform::Data serializeNull() const;

    // The same texts appended to a buffer; CJSONSerializer writes through these.
    static void appendObject(std::string& out, const platform::Value& object);
    static void appendDictionary(std::string& out, const platform::Dictionary& dictionary);
    static void appendArray(std::string& out, const platform::Array& array);
    static void appendString(std::string& out, std::string_view string);
    static void appendNumber(std::string& out, const platform::Value& number);
};
