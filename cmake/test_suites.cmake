# Read by CTest when it loads a test folder (a test include file, made by varnex_test):
# lists the suites of the test program `program` and adds one test per suite, which runs
# the suite's tests in one process of the program. Listed at every CTest run, so the tests
# are those of the program as it was last built. A suite with more tests is started
# earlier (its cost), so a long one does not end a run alone. Expects `program`,
# `source_dir` and `sanitized_options`.
#
# A pattern given to `ctest -R` that names one test (Suite.Test) matches no suite's name: for
# each test that such a pattern matches as "Suite.Test", where it does not match its suite,
# this adds a test of that name which runs that test alone. CTest hands an include file no
# arguments, so the pattern is read from its own command line.
file(STRINGS /proc/self/cmdline ctest_arguments)
set(selection "")
set(selection_follows FALSE)
foreach(argument IN LISTS ctest_arguments)
  if(selection_follows)
    set(selection "${argument}")
    set(selection_follows FALSE)
  elseif(argument STREQUAL "-R" OR argument STREQUAL "--tests-regex")
    set(selection_follows TRUE)
  endif()
endforeach()
execute_process(COMMAND "${program}" --gtest_list_tests
                OUTPUT_VARIABLE listing ERROR_VARIABLE listing_error RESULT_VARIABLE listed TIMEOUT 60)
get_filename_component(program_name "${program}" NAME)
if(NOT listed EQUAL 0)
  # An entry that fails with the reason, rather than a program's tests silently missing.
  add_test("${program_name}: listing its tests" "${program}" --gtest_list_tests)
  return()
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(suites)
foreach(line IN LISTS lines)
  # A suite's line: "Suite." (a typed or parameterised one may add "  # TypeParam = ..."),
  # then a line for each of its tests, indented.
  if(line MATCHES "^([^ #][^ ]*)\\.")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(tests_of_${suite} 0)
    set(names_of_${suite})
  elseif(line MATCHES "^  ([^ ]+)" AND suite)
    math(EXPR tests_of_${suite} "${tests_of_${suite}} + 1")
    list(APPEND names_of_${suite} "${CMAKE_MATCH_1}")
  endif()
endforeach()
foreach(suite IN LISTS suites)
  if(suite MATCHES "^DISABLED_")
    continue()
  endif()
  # CTest names its tests by suite: a suite of two programs would be one name for two runs.
  get_property(owner GLOBAL PROPERTY "varnex_suite_${suite}")
  if(owner)
    add_test("${suite} (${program_name}): also a suite of ${owner}" false)
    continue()
  endif()
  set_property(GLOBAL PROPERTY "varnex_suite_${suite}" "${program_name}")
  set(properties TIMEOUT 900 ENVIRONMENT "VARNEX_SOURCE_DIR=${source_dir}")
  if(sanitized_options)
    list(APPEND properties ENVIRONMENT_MODIFICATION "${sanitized_options}")
  endif()
  add_test("${suite}" "${program}" "--gtest_filter=${suite}.*")
  set_tests_properties("${suite}" PROPERTIES ${properties} COST ${tests_of_${suite}})
  if(selection AND NOT suite MATCHES "${selection}")
    foreach(test IN LISTS names_of_${suite})
      if("${suite}.${test}" MATCHES "${selection}" AND NOT test MATCHES "^DISABLED_")
        add_test("${suite}.${test}" "${program}" "--gtest_filter=${suite}.${test}")
        set_tests_properties("${suite}.${test}" PROPERTIES ${properties})
      endif()
    endforeach()
  endif()
endforeach()
