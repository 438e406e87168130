# The tests' PostgreSQL server: a CTest fixture starts one throw-away server (scripts/test-postgres)
# before the first test that needs it and stops it after the last, whatever subset runs.
add_test(NAME postgresql_server_start COMMAND "${CMAKE_SOURCE_DIR}/scripts/test-postgres" start
         "${CMAKE_BINARY_DIR}/test-postgres")
set_tests_properties(postgresql_server_start PROPERTIES FIXTURES_SETUP postgresql TIMEOUT 90)
add_test(NAME postgresql_server_stop COMMAND "${CMAKE_SOURCE_DIR}/scripts/test-postgres" stop
         "${CMAKE_BINARY_DIR}/test-postgres")
set_tests_properties(postgresql_server_stop PROPERTIES FIXTURES_CLEANUP postgresql TIMEOUT 60)

# The GoogleTest cases of TARGET, with the server at hand (store::testing::fresh_postgresql_database).
function(tessaray_postgresql_tests target)
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
    PROPERTIES FIXTURES_REQUIRED postgresql ENVIRONMENT "TESSARAY_TEST_POSTGRES=${CMAKE_BINARY_DIR}/test-postgres")
endfunction()

file(GLOB _postgresql_bins /usr/lib/postgresql/*/bin)
find_program(TESSARAY_INITDB initdb PATHS ${_postgresql_bins})
if(NOT TESSARAY_INITDB)
  message(STATUS "PostgreSQL is not installed (no initdb): module tests run on SQLite only; scripts/setup installs it")
endif()

# The GoogleTest cases of TARGET once more, named "postgresql.Suite.Case", with every test
# cloud (testkit::TestCloud) keeping its tables in a fresh PostgreSQL database.
function(tessaray_also_on_postgresql target)
  if(NOT TESSARAY_INITDB)
    return()
  endif()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_PREFIX "postgresql."
    PROPERTIES FIXTURES_REQUIRED postgresql
               ENVIRONMENT "TESSARAY_TEST_ENV=TESSARAY_TEST_POSTGRES=${CMAKE_BINARY_DIR}/test-postgres|TESSARAY_TEST_CLOUD_DATABASE=postgresql")
endfunction()
