# The tests' S3 store: a CTest fixture starts one throw-away OpenStack Swift (scripts/test-swift)
# before the first test that needs it and stops it after the last, whatever subset runs.
find_program(TESSARAY_SWIFT_PROXY swift-proxy-server)
if(NOT TESSARAY_SWIFT_PROXY)
  message(STATUS "OpenStack Swift is not installed (no swift-proxy-server): the S3 object store tests are skipped; scripts/setup installs it")
endif()

add_test(NAME swift_store_start COMMAND "${CMAKE_SOURCE_DIR}/scripts/test-swift" start "${CMAKE_BINARY_DIR}/test-swift")
set_tests_properties(swift_store_start PROPERTIES FIXTURES_SETUP swift TIMEOUT 300)
add_test(NAME swift_store_stop COMMAND "${CMAKE_SOURCE_DIR}/scripts/test-swift" stop "${CMAKE_BINARY_DIR}/test-swift")
set_tests_properties(swift_store_stop PROPERTIES FIXTURES_CLEANUP swift TIMEOUT 60)

# The GoogleTest cases of TARGET that talk to the S3 store themselves (blob::testing::fresh_swift_bucket).
function(tessaray_swift_tests target)
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_PREFIX "s3."
    PROPERTIES FIXTURES_REQUIRED swift ENVIRONMENT "TESSARAY_TEST_SWIFT=${CMAKE_BINARY_DIR}/test-swift")
endfunction()

# The GoogleTest cases of TARGET once more, named "s3.Suite.Case", with every test cloud keeping
# its objects in a new bucket of the tests' S3 store and its tables in PostgreSQL where installed.
function(tessaray_also_on_s3 target)
  if(NOT TESSARAY_SWIFT_PROXY)
    return()
  endif()
  # The variables go in one (TESSARAY_TEST_ENV, "NAME=VALUE|..."): the test discovery keeps only
  # the first entry of a list property. For the same reason the two fixtures are set by a script
  # CTest reads after the discovered tests.
  set(_env "TESSARAY_TEST_SWIFT=${CMAKE_BINARY_DIR}/test-swift|TESSARAY_TEST_CLOUD_OBJECTS=s3")
  set(_fixtures swift)
  if(TESSARAY_INITDB)
    string(APPEND _env "|TESSARAY_TEST_POSTGRES=${CMAKE_BINARY_DIR}/test-postgres|TESSARAY_TEST_CLOUD_DATABASE=postgresql")
    list(APPEND _fixtures postgresql)
  endif()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_PREFIX "s3." TEST_LIST ${target}_s3_tests
    PROPERTIES ENVIRONMENT "TESSARAY_TEST_ENV=${_env}")
  set(_script "${CMAKE_CURRENT_BINARY_DIR}/${target}_s3_fixtures.cmake")
  file(WRITE "${_script}"
       "if(${target}_s3_tests)\n  set_tests_properties(\${${target}_s3_tests} PROPERTIES FIXTURES_REQUIRED \"${_fixtures}\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_script}")
endfunction()
