// describeRecord: the text form of a Medialets wire record for the log: its name, then its
// fields in id order as name:value separated by ",", in brackets, nested records alike:
//
//   MMAdEventURL(id:1,url:http://a.test/,visitCount:2)
//
// Lists are written [a,b], maps {key:value,...}. Every field is shown, set or not: one the
// record leaves unset reads as its zero (0, NO) or, for a string, list, map or record,
// "(null)"; the field names come from a table generated from the IDL. Thread-safe.
#pragma once

#include <string>

namespace apache::thrift::protocol {
class TProtocol;
}

namespace medialets {

namespace detail {
// A protocol that writes text instead of bytes; describeRecord's engine.
std::string describeWith(const void* record, void (*write)(const void*, apache::thrift::protocol::TProtocol*));
}  // namespace detail

template <class Record>
std::string describeRecord(const Record& record) {
    return detail::describeWith(&record, [](const void* r, apache::thrift::protocol::TProtocol* protocol) {
        static_cast<const Record*>(r)->write(protocol);
    });
}

}  // namespace medialets
