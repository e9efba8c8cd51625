/*
 * Keeps archived objects in the archived_objects folder under Documents, one file per name, named
 * by the MD5 of that name. Both constructors wrap their object in an encoder and pass it to start,
 * which queues the encoder on the shared ArchiveWriter and returns. Reads first wait for writes of
 * that path, so they see the newest file. Removal waits for writes inside the folder before it
 * deletes the folder.
 */
#include "src/app/storage/object_archiver.h"

#include "platform/foundation/file_system.h"
#include "platform/foundation/log.h"
#include "platform/foundation/sandbox.h"
#include "src/app/storage/archive_writer.h"
#include "src/app/storage/md5.h"

std::string ObjectArchiver::archiveFolder() {
    return platform::joinPath(platform::Sandbox::documentsDirectory(), "archived_objects");
}

std::string ObjectArchiver::archivePathForName(const std::string& name) {
    // The file name is hex digits only, so a name such as a URL full of slashes still maps to a
    // single file directly in the folder.
    return archiveFolder() + "/" + MD5::hash(name);
}

ObjectArchiver::ObjectArchiver(platform::Value object, const std::string& name) {
    // The value moves into the encoder and lives until a writer runs it; a null value encodes as
    // nullopt, which is logged as a failed write, and the old file stays.
    start(name, [object = std::move(object)]() -> std::optional<platform::Data> {
        if (object.isNull()) return std::nullopt;
        return platform::KeyedArchiver::archivedDataWithRootObject(object);
    });
}

ObjectArchiver::ObjectArchiver(std::shared_ptr<const platform::Archivable> object, const std::string& name) {
    // The shared pointer keeps the object alive until the writer encodes it, and its contents are
    // read at that point, not now.
    start(name, [object = std::move(object)]() -> std::optional<platform::Data> {
        if (!object) return std::nullopt;
        return platform::KeyedArchiver::archivedDataWithRootObject(object);
    });
}

void ObjectArchiver::start(const std::string& name, std::function<std::optional<platform::Data>()> encode) {
    std::string path = archivePathForName(name);
    VNX_LOG("%@ archiving object to path: %@", name, path);
    ArchiveWriter::shared().write(path, std::move(encode));
}

void ObjectArchiver::removeAllArchivedData() {
    std::string folder = archiveFolder();
    ArchiveWriter::shared().waitForFolder(folder);
    platform::removeItem(folder);
}

std::string ObjectUnarchiver::archivePathAfterWrites(const std::string& name) {
    std::string path = ObjectArchiver::archivePathForName(name);
    // If the path's write has not started yet, waitForPath runs it on this thread.
    ArchiveWriter::shared().waitForPath(path);
    return path;
}

platform::Value ObjectUnarchiver::getObjectWithName(const std::string& name) {
    return platform::KeyedUnarchiver::unarchiveValueWithFile(archivePathAfterWrites(name));
}
