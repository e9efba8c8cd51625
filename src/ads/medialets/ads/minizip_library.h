// minizip, opened the first time an ad bundle is expanded or an archive written
// (platform/foundation/runtime_library.h). It reads the ZIP bundles that ad servers choose,
// so it stays the system's shared library, where security updates reach it; and only the
// Medialets ads use it, so a launch does not map it. Its members are the library's functions
// under their own names.
//
//   const MinizipLibrary* minizip = minizipLibrary();
//   unzFile archive = minizip ? minizip->unzOpen64(path.c_str()) : nullptr;
//
// Any thread: the library is loaded once, and its functions never change after.
#pragma once

#include <minizip/unzip.h>
#include <minizip/zip.h>

#define VARNEX_MINIZIP_FUNCTIONS(X)                                                                                   \
    X(unzOpen64) X(unzClose) X(unzGoToFirstFile) X(unzGoToNextFile) X(unzGetCurrentFileInfo64) X(unzOpenCurrentFile) \
    X(unzReadCurrentFile) X(unzCloseCurrentFile) X(zipOpen64) X(zipOpenNewFileInZip64) X(zipWriteInFileInZip)         \
    X(zipCloseFileInZip) X(zipClose)

struct MinizipLibrary {
#define VARNEX_MINIZIP_MEMBER(name) decltype(&::name) name;
    VARNEX_MINIZIP_FUNCTIONS(VARNEX_MINIZIP_MEMBER)
#undef VARNEX_MINIZIP_MEMBER
};

// The library's functions, or null when it cannot be opened (logged once).
const MinizipLibrary* minizipLibrary();
