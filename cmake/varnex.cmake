# Shared build rules: one library target per folder, one test program per test folder.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

set(VARNEX_WARNINGS -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
if(VARNEX_WERROR)
  list(APPEND VARNEX_WARNINGS -Werror)
endif()

# UndefinedBehaviorSanitizer traps at the faulty instruction instead of calling its runtime:
# GCC gives every check a static record for the runtime's message, and AddressSanitizer then
# guards each record as a global of its own, so a test program carried about half a million
# of them (62 MB), registered at every start and scanned for leaks at every exit: three
# quarters of a test's start. A trap stops the test where the fault is, and AddressSanitizer's
# handler (handle_sigill, set for every test) prints that line and the stack. The one check a
# trap cannot make, the dynamic type of a polymorphic object (vptr), needs the runtime.
if(VARNEX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fsanitize-undefined-trap-on-error -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address)
  # An item of its own: the environment may hold options already, and the sanitizer reads
  # them separated by ':' (the separator path_list_append puts between items).
  set(VARNEX_SANITIZED_TEST_OPTIONS "ASAN_OPTIONS=path_list_append:handle_sigill=1")
endif()

# Each suite of tests runs in a process of its own, so a test program's start is paid once
# per suite. A position-independent executable of this size spends most of its start
# applying millions of relocations; a fixed-address one needs none. lld links the big
# programs several times faster than the default linker.
if(VARNEX_FAST_TEST_START)
  add_compile_options(-fno-pie)
  add_link_options(-no-pie -fuse-ld=lld)
endif()

# Relative relocations packed (RELR): the loader of a position-independent program reads a
# few kilobytes of them at each start instead of a table of over 300 KB. (A fixed-address
# program has none to pack.)
if(NOT VARNEX_FAST_TEST_START)
  # Code no caller reaches is left out, so the code a run touches lies closer together.
  add_compile_options(-ffunction-sections -fdata-sections)
  add_link_options(-Wl,--gc-sections)
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-Wl,-z,pack-relative-relocs" VARNEX_LINKER_PACKS_RELOCATIONS)
  if(VARNEX_LINKER_PACKS_RELOCATIONS)
    add_link_options(-Wl,-z,pack-relative-relocs)
  endif()
endif()

# Packages linked from their static archives rather than as shared libraries, since every
# shared library costs each start of a program (mapping it, relocating it against all the
# others) whether the run uses it or not. A library that parses or processes bytes from
# outside is never among them: it stays shared (or is opened at first use), so the system's
# security updates reach it without a rebuild. For each: the archives, in link order, and the
# shared libraries they call that stay shared. Thrift's library holds the transports and
# exceptions; the decoding of the Medialets servers' replies is its header templates and the
# generated readers, compiled into our code whichever way the library is linked. Cairo turns
# our own drawing calls into pixels, and Debian builds it with X11 backends that brought
# eleven X11 and font-matching libraries; the compositing of pictures decoded from the
# network is pixman's, which stays shared. Fontconfig with its expat reads the system's font
# configuration, FreeType with its Brotli the system's own font files. libpng, which decodes
# images from the network, stays shared, as do ICU, libxml2 and OpenSSL. (SQLite is built
# from source as a static library of its own: cmake/sqlite.cmake.)
set(VARNEX_STATIC_thrift ARCHIVES thrift)
set(VARNEX_STATIC_cairo ARCHIVES cairo fontconfig expat Xrender Xext X11 xcb-shm xcb-render xcb Xau Xdmcp
    SHARED pixman-1 png16 z m)
set(VARNEX_STATIC_cairo-ft ${VARNEX_STATIC_cairo})
set(VARNEX_STATIC_freetype2 ARCHIVES freetype brotlidec brotlicommon SHARED png16 z m)

# varnex_package(<pkg-config module>): makes the imported target PkgConfig::PC_<module> once,
# from the static archives for the packages named above.
function(varnex_package pkg)
  string(MAKE_C_IDENTIFIER "PC_${pkg}" var)
  if(TARGET PkgConfig::${var})
    return()
  endif()
  pkg_check_modules(${var} REQUIRED IMPORTED_TARGET GLOBAL ${pkg})
  if(DEFINED VARNEX_STATIC_${pkg})
    cmake_parse_arguments(STATIC "" "" "ARCHIVES;SHARED" ${VARNEX_STATIC_${pkg}})
    set(libs)
    foreach(name IN LISTS STATIC_ARCHIVES)
      find_library(VARNEX_ARCHIVE_${name} NAMES lib${name}.a REQUIRED)
      list(APPEND libs ${VARNEX_ARCHIVE_${name}})
    endforeach()
    set_target_properties(PkgConfig::${var} PROPERTIES INTERFACE_LINK_LIBRARIES "${libs};${STATIC_SHARED}")
  endif()
endfunction()

# Unity builds: a target's sources compile in batches, each batch one translation unit that
# includes its files, so the headers they share (the standard library, the platform's
# foundation, GoogleTest) are read and instantiated once per batch instead of once per file.
# On two cores that halves a fresh clone's build. The batch files are our own rather than
# CMake's: they name their sources relative to the project root (an include folder), so a
# fresh clone in another folder hashes to the same objects and the compiler cache hits.
# Files of one batch share a translation unit: names in anonymous namespaces and static
# functions must differ between the files of a folder, and a file's macros and using
# directives reach the files after it.
option(VARNEX_UNITY_BUILD "Compile each target's sources in batches of VARNEX_UNITY_BATCH_SIZE files" ON)
set(VARNEX_UNITY_BATCH_SIZE 8 CACHE STRING "Source files per batch of a unity build")
# A batch hides what a file forgets: an #include a file before it made, or a name of another
# file that joins its lookups. So a check compiles each batched file on its own too, for its
# diagnostics only (-fsyntax-only: no code is generated, and the compiler cache keeps the
# result like an object's), with the flags of its target.
option(VARNEX_CHECK_ALONE "Check that each batched source compiles on its own" OFF)
# The test programs' files are left out of the check in CI (the `ci` preset turns this off):
# each alone costs what its whole batch costs, mostly reading the test framework's headers
# again. A developer can turn it on for a change that moves test files between batches.
option(VARNEX_CHECK_ALONE_TESTS "With VARNEX_CHECK_ALONE, check the test programs' files too" ON)
# The test programs' own files compiled without optimisation, the code they test (the
# libraries, the host, the test support) as the build type has it: optimising the test
# files would cost half again the whole test build and tests nothing more.
option(VARNEX_TEST_FILES_UNOPTIMISED "Compile each test program's own files at -O0" OFF)

# varnex_target_sources(<target> <sources...>): adds the sources to the target, in batches
# when VARNEX_UNITY_BUILD is on. Sources outside the project (generated ones) and C files
# compile alone.
function(varnex_target_sources target)
  set(batched)
  set(alone)
  foreach(source IN LISTS ARGN)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${source}" NORMALIZE in_project)
    cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${source}" NORMALIZE generated)
    if(VARNEX_UNITY_BUILD AND in_project AND NOT generated AND source MATCHES "\\.cpp$")
      list(APPEND batched ${source})
    else()
      list(APPEND alone ${source})
    endif()
  endforeach()
  list(SORT batched)
  list(LENGTH batched total)
  set(batch_files)
  set(content "")
  set(in_batch 0)
  set(seen 0)
  # The first file of each batch is compiled with nothing before it, which is the check
  # itself; the others are checked on their own.
  set(checked)
  foreach(source IN LISTS batched)
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source})
    string(APPEND content "#include \"${relative}\"\n")
    if(in_batch GREATER 0)
      list(APPEND checked ${source})
    endif()
    math(EXPR in_batch "${in_batch} + 1")
    math(EXPR seen "${seen} + 1")
    if(in_batch EQUAL VARNEX_UNITY_BATCH_SIZE OR seen EQUAL total)
      list(LENGTH batch_files number)
      set(batch ${PROJECT_BINARY_DIR}/unity/${target}/batch_${number}.cpp)
      # Rewritten only when its list changes, so a new configure rebuilds nothing.
      file(CONFIGURE OUTPUT ${batch} CONTENT "${content}" @ONLY)
      list(APPEND batch_files ${batch})
      set(content "")
      set(in_batch 0)
    endif()
  endforeach()
  target_sources(${target} PRIVATE ${batch_files} ${alone})
  if(VARNEX_CHECK_ALONE AND checked)
    # An object library whose "objects" are the checks' stamps (cmake/check_alone).
    add_library(${target}_alone OBJECT ${checked})
    set_target_properties(${target}_alone PROPERTIES
      CXX_COMPILER_LAUNCHER "${PROJECT_SOURCE_DIR}/cmake/check_alone;${CMAKE_CXX_COMPILER_LAUNCHER}")
    # The target's generated headers exist before its files are checked.
    add_dependencies(${target}_alone ${target})
    # The flags are copied once the target's folder is read, so what the folder adds to its
    # target after this call (a private include folder) reaches the check too.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL varnex_copy_flags [[${target}]] [[${target}_alone]])")
  endif()
endfunction()

function(varnex_copy_flags from to)
  foreach(property IN ITEMS INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS)
    get_target_property(value ${from} ${property})
    if(value)
      set_property(TARGET ${to} PROPERTY ${property} "${value}")
    endif()
  endforeach()
  # The libraries it links bring their usage requirements (system include folders among them).
  get_target_property(libraries ${from} LINK_LIBRARIES)
  if(libraries)
    target_link_libraries(${to} PRIVATE ${libraries})
  endif()
endfunction()

# varnex_library(<target> [DEPS targets...] [PKG pkg-config modules...] [LIBS raw libs...])
# Builds every .cpp under the calling folder (recursively) into one static library.
# Headers are included as "platform/foundation/value.h", "src/http/..." → the include root is the project root.
function(varnex_library target)
  cmake_parse_arguments(ARG "" "" "DEPS;PKG;LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  add_library(${target} STATIC)
  varnex_target_sources(${target} ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_compile_options(${target} PRIVATE ${VARNEX_WARNINGS})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} Threads::Threads ${ARG_LIBS})
  foreach(pkg IN LISTS ARG_PKG)
    string(MAKE_C_IDENTIFIER "PC_${pkg}" var)
    varnex_package(${pkg})
    target_link_libraries(${target} PUBLIC PkgConfig::${var})
  endforeach()
endfunction()

# varnex_test(<name> [DEPS targets...])
# Builds every *.cpp in the calling test folder into one GoogleTest program, plus the shared test support.
function(varnex_test name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name})
  if(NOT VARNEX_CHECK_ALONE_TESTS)
    set(VARNEX_CHECK_ALONE OFF)  # this function's own variable, which the call below reads
  endif()
  varnex_target_sources(${name} ${sources})
  if(VARNEX_TEST_FILES_UNOPTIMISED)
    target_compile_options(${name} PRIVATE -O0)
  endif()
  target_compile_options(${name} PRIVATE ${VARNEX_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} varnex_test_support GTest::gmock)
  # One CTest test per suite of the program, listed when CTest runs (cmake/test_suites.cmake).
  set(suites_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
  file(GENERATE OUTPUT ${suites_file} CONTENT
    "set(program [==[$<TARGET_FILE:${name}>]==])
set(source_dir [==[${PROJECT_SOURCE_DIR}]==])
set(sanitized_options [==[${VARNEX_SANITIZED_TEST_OPTIONS}]==])
include([==[${PROJECT_SOURCE_DIR}/cmake/test_suites.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${suites_file})
endfunction()
