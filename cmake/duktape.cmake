# The JavaScript engine of the web view: Duktape, built from the source that Debian's
# duktape-dev ships (the packaged library lacks the options we need). The source is copied
# into the build tree, never into the project, with our choices written into its
# configuration header where it leaves room for them (and into its source by
# duktape.patch where it does not, below):
#   - C++ exceptions instead of longjmp, so an error thrown through our bindings runs the
#     destructors of the C++ frames it crosses;
#   - the interrupt counter with an execution-timeout check that asks the owning context
#     whether its time budget is spent (see platform/ui/script_context.cpp);
#   - recursion limits low enough that the deepest native recursion stays well inside
#     the main thread's stack, sanitizers included.
# Target: varnex_duktape (include "duktape.h").
set(DUKTAPE_SOURCE_DIR /usr/share/duktape CACHE PATH "Folder holding duktape.c, duktape.h and duk_config.h")
foreach(f duktape.c duktape.h duk_config.h)
  if(NOT EXISTS ${DUKTAPE_SOURCE_DIR}/${f})
    message(FATAL_ERROR "${DUKTAPE_SOURCE_DIR}/${f} is missing: run scripts/install-deps (duktape-dev)")
  endif()
endforeach()

set(duk_dir ${PROJECT_BINARY_DIR}/generated/duktape)
file(READ ${DUKTAPE_SOURCE_DIR}/duk_config.h duk_config)
set(duk_overrides [=[
#define DUK_USE_CPP_EXCEPTIONS
#define DUK_USE_INTERRUPT_COUNTER
#if defined(__cplusplus)
extern "C" int varnex_script_budget_spent(void* heapUserData);
#endif
#define DUK_USE_EXEC_TIMEOUT_CHECK(udata) varnex_script_budget_spent(udata)
#undef DUK_USE_NATIVE_CALL_RECLIMIT
#define DUK_USE_NATIVE_CALL_RECLIMIT 200
#undef DUK_USE_COMPILER_RECLIMIT
#define DUK_USE_COMPILER_RECLIMIT 500
#undef DUK_USE_REGEXP_COMPILER_RECLIMIT
#define DUK_USE_REGEXP_COMPILER_RECLIMIT 500
#undef DUK_USE_REGEXP_EXECUTOR_RECLIMIT
#define DUK_USE_REGEXP_EXECUTOR_RECLIMIT 2000
#undef DUK_USE_JSON_DEC_RECLIMIT
#define DUK_USE_JSON_DEC_RECLIMIT 500
#undef DUK_USE_JSON_ENC_RECLIMIT
#define DUK_USE_JSON_ENC_RECLIMIT 500
]=])
string(FIND "${duk_config}" "/* __OVERRIDE_DEFINES__ */" at)
if(at EQUAL -1)
  message(FATAL_ERROR "duk_config.h has no override point: unexpected Duktape version")
endif()
string(REPLACE "/* __OVERRIDE_DEFINES__ */" "${duk_overrides}" duk_config "${duk_config}")
# Written through a scratch copy, so that an unchanged file keeps its time and is not rebuilt.
file(WRITE ${duk_dir}/scratch/duk_config.h "${duk_config}")
configure_file(${duk_dir}/scratch/duk_config.h ${duk_dir}/duk_config.h COPYONLY)
configure_file(${DUKTAPE_SOURCE_DIR}/duktape.h ${duk_dir}/duktape.h COPYONLY)
# Compiled as C++ (for the exceptions), so it gets a C++ name, with duktape.patch applied:
#   - the interrupt looks at the budget every 4K instructions instead of 256K, too seldom
#     when each is a heavy built-in call (a join of a long array);
#   - built-in calls look at it too, every 8K of their steps (property reads, writes, tests
#     and deletes, regular expression steps, each character a case conversion, a URI
#     transform or a back-reference passes, each position a string search tries, each
#     1K its compares cover and each 256 characters a walk to a character position
#     passes), since one call can loop for minutes without returning to the interrupt (a
#     backtracking pattern, an array method over an array-like of 2^32 - 1 elements, a
#     megabyte pattern sought in two), and the count goes on from call to call, so a
#     loop of shorter ones is checked as often; it starts over at every check;
#   - a string built whole (a repeat, a join, a concatenation, a replacement, a JSON text,
#     a decoded buffer, a base64 or hex text, and the string table's own copy of every
#     string it keeps) and a new buffer's zeroing are written 1M at a time, with a look at
#     the budget before any piece past 1M since the last look, and before a block of more
#     is asked for, so one call that would write hundreds of megabytes ends part way; the
#     engine counts the bytes it wrote and the most between two looks
#     (duk_varnex_take_write_counts, for the tests).
find_program(PATCH_PROGRAM patch)
if(NOT PATCH_PROGRAM)
  message(FATAL_ERROR "patch is missing: run scripts/install-deps")
endif()
set(duk_patch ${CMAKE_CURRENT_LIST_DIR}/duktape.patch)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${duk_patch} ${DUKTAPE_SOURCE_DIR}/duktape.c)
file(COPY_FILE ${DUKTAPE_SOURCE_DIR}/duktape.c ${duk_dir}/scratch/duktape.cpp)
execute_process(COMMAND ${PATCH_PROGRAM} --quiet --forward --no-backup-if-mismatch -r - ${duk_dir}/scratch/duktape.cpp ${duk_patch}
                RESULT_VARIABLE duk_patched OUTPUT_VARIABLE duk_patch_output ERROR_VARIABLE duk_patch_output)
if(NOT duk_patched EQUAL 0)
  message(FATAL_ERROR "duktape.patch does not apply: unexpected Duktape version\n${duk_patch_output}")
endif()
# Written through a scratch copy, so that an unchanged file keeps its time and is not rebuilt.
configure_file(${duk_dir}/scratch/duktape.cpp ${duk_dir}/duktape.cpp COPYONLY)

add_library(varnex_duktape STATIC ${duk_dir}/duktape.cpp)
target_include_directories(varnex_duktape BEFORE PUBLIC ${duk_dir})
# Third-party code: its warnings are not ours to fix.
target_compile_options(varnex_duktape PRIVATE -w)
target_link_libraries(varnex_duktape PUBLIC m)
