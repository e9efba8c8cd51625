// ObjectArchiver / ObjectUnarchiver: any archivable object or plain value (downloaded
// photo bytes, say) kept in Documents/archived_objects/ under the MD5 of its name
// (md5.h), written in the background like the feed archives (archive_writer.h).
//
//   ObjectArchiver(platform::Value(photoBytes), entry->mediaContentURL().value());
//   platform::Value bytes = ObjectUnarchiver::getObjectWithName(url);   // null when none
//
// A plain value is copied when handed over; an archivable object is read by the writer
// thread later, so hand over one that nobody changes any more.
//
// Any thread.
#pragma once

#include <memory>
#include <string>

#include "platform/foundation/keyed_archiver.h"
#include "platform/foundation/value.h"

class ObjectArchiver {
public:
    // initWithObject:name: — starts the write at once.
    ObjectArchiver(platform::Value object, const std::string& name);
    ObjectArchiver(std::shared_ptr<const platform::Archivable> object, const std::string& name);

    // Deletes Documents/archived_objects/ with everything in it; errors are ignored.
    static void removeAllArchivedData();

    static std::string archiveFolder();
    static std::string archivePathForName(const std::string& name);

private:
    void start(const std::string& name, std::function<std::optional<platform::Data>()> encode);
};

class ObjectUnarchiver {
public:
    // The plain value stored under the name; null when there is none or it is unreadable.
    static platform::Value getObjectWithName(const std::string& name);
    // The archivable object stored under the name; null when none, unreadable or another class.
    template <class T>
    static std::shared_ptr<T> getObjectOfClassWithName(const std::string& name) {
        return platform::KeyedUnarchiver::unarchiveObjectWithFile<T>(archivePathAfterWrites(name));
    }

private:
    static std::string archivePathAfterWrites(const std::string& name);
};
