# Read by ctest after the list of discovered C++ tests (tests/CMakeLists.txt). A run of tests in
# parallel starts the costliest first: the seeded frame mutants keep a core busy longer than any
# other C++ test (for minutes under the sanitizers), and started last they would end the run alone.
# Their time limit is their own: the slowest takes about a minute of CPU under the sanitizers, and
# up to ten minutes on two loaded cores.
foreach(test IN LISTS core_tests_TESTS)
  if(test MATCHES "^MutatedFrames\\.")
    set_tests_properties("${test}" PROPERTIES COST 100 TIMEOUT 2400)
  endif()
endforeach()
