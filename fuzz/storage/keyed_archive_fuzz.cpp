// Fuzzes keyed unarchiving: arbitrary bytes decoded as an archive of nested objects, with
// every typed decode tried on every key.
//   cmake --preset fuzz -B build/fuzz && cmake --build build/fuzz --target keyed_archive_fuzz
//   build/fuzz/fuzz/storage/keyed_archive_fuzz -max_total_time=60
#include <cstddef>
#include <cstdint>

#include "platform/foundation/keyed_archiver.h"

namespace {

struct Node : platform::Archivable {
    std::vector<std::shared_ptr<Node>> children;
    std::shared_ptr<Node> next;
    explicit Node(platform::KeyedUnarchiver& c) {
        for (const char* key : {"a", "b", "root"}) {
            c.containsValueForKey(key);
            c.decodeBoolForKey(key);
            c.decodeInt32ForKey(key);
            c.decodeInt64ForKey(key);
            c.decodeFloatForKey(key);
            c.decodeDoubleForKey(key);
            c.decodeObjectForKey(key);
            c.decodeStringForKey(key);
            c.decodeDataForKey(key);
            c.decodeDateForKey(key);
            c.decodeArrayForKey(key);
            c.decodeDictionaryForKey(key);
        }
        children = c.decodeArrayOfObjectsOfClassForKey<Node>("children").value_or(std::vector<std::shared_ptr<Node>>{});
        c.decodeDictionaryOfObjectsOfClassForKey<Node>("named");
        next = c.decodeObjectOfClassForKey<Node>("next");
    }
    void encodeWithCoder(platform::KeyedArchiver&) const override {}
};

VNX_REGISTER_ARCHIVABLE(Node, "Node");

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    platform::Data data(bytes, bytes + size);
    platform::KeyedUnarchiver::unarchiveObjectWithData<Node>(data);
    platform::KeyedUnarchiver::unarchiveValueWithData(data);
    return 0;
}
