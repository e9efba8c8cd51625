# SQLite, built from the source package of the Debian release (its patches applied) that
# scripts/install-deps prepares once per machine, with its recovery extension compiled in:
# a damaged file's rows are read from its pages (sqlite3_recover_*), which needs the page
# table (SQLITE_ENABLE_DBPAGE_VTAB) that the distribution's library leaves out. It stays a
# static library: it reads and writes only the app's own database files, with statements of
# ours. The options otherwise are the distribution's where our files notice them (deleted
# content is overwritten) and leave out what we never use (loading extensions; the memory
# statistics, which take a process-wide lock at every allocation and release). Connections are
# not serialized unless opened with SQLITE_OPEN_FULLMUTEX (multi-thread mode): each of ours is
# used on one thread, and a lock at every call cost the salvage's recovery a tenth of its time.
# Compiled optimised and without the sanitizers in every build: it is not our code, and the
# sanitized tests would otherwise spend their time inside it.
# Target: varnex_sqlite3 (include <sqlite3.h>, "sqlite3recover.h").
execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/sqlite-source-dir
                OUTPUT_VARIABLE sqlite_default_dir OUTPUT_STRIP_TRAILING_WHITESPACE)
set(VARNEX_SQLITE_SOURCE_DIR ${sqlite_default_dir} CACHE PATH "Folder holding the prepared SQLite source")
foreach(f sqlite3.c sqlite3.h ext/recover/sqlite3recover.c ext/recover/sqlite3recover.h ext/recover/dbdata.c)
  if(NOT EXISTS ${VARNEX_SQLITE_SOURCE_DIR}/${f})
    message(FATAL_ERROR "${VARNEX_SQLITE_SOURCE_DIR}/${f} is missing: run scripts/install-deps")
  endif()
endforeach()

add_library(varnex_sqlite3 STATIC
  ${VARNEX_SQLITE_SOURCE_DIR}/sqlite3.c
  ${VARNEX_SQLITE_SOURCE_DIR}/ext/recover/sqlite3recover.c
  ${VARNEX_SQLITE_SOURCE_DIR}/ext/recover/dbdata.c)
target_include_directories(varnex_sqlite3 SYSTEM PUBLIC ${VARNEX_SQLITE_SOURCE_DIR} ${VARNEX_SQLITE_SOURCE_DIR}/ext/recover)
# HAVE_USLEEP as the distribution's configure finds it: without it a sleep of SQLite's (a busy
# handler's few milliseconds) is rounded up to whole seconds.
target_compile_definitions(varnex_sqlite3 PRIVATE
  HAVE_USLEEP=1
  SQLITE_ENABLE_DBPAGE_VTAB
  SQLITE_SECURE_DELETE
  SQLITE_THREADSAFE=2
  SQLITE_OMIT_LOAD_EXTENSION
  SQLITE_DEFAULT_FOREIGN_KEYS=0
  SQLITE_DEFAULT_MEMSTATUS=0)
# The project's options (sanitizers, sections) are left out; its own warnings are not ours.
set_property(TARGET varnex_sqlite3 PROPERTY COMPILE_OPTIONS -O2 -g0 -w)
if(VARNEX_FAST_TEST_START)
  target_compile_options(varnex_sqlite3 PRIVATE -fno-pie)
endif()
set_property(TARGET varnex_sqlite3 PROPERTY POSITION_INDEPENDENT_CODE OFF)
target_link_libraries(varnex_sqlite3 PUBLIC Threads::Threads m)
