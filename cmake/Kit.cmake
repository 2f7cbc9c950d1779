# Helpers shared by the project's folders.

# Paths below a folder that hold no library sources: tests/, bench/ and fuzz/ sub-folders. Only the part
# below the folder is matched, so a checkout under a folder of such a name still builds.
set(KIT_NOT_SOURCES "(^|/)(tests|bench|fuzz)(/|$)")

# Sources of a folder, recursively, leaving out tests/, bench/ and fuzz/ sub-folders.
function(kit_collect_sources out dir)
  file(GLOB_RECURSE found RELATIVE ${dir} CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(FILTER found EXCLUDE REGEX "${KIT_NOT_SOURCES}")
  list(TRANSFORM found PREPEND ${dir}/)
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Every folder under dir (dir included) but tests/, bench/ and fuzz/ ones, for include paths.
function(kit_collect_dirs out dir)
  file(GLOB_RECURSE entries RELATIVE ${dir} LIST_DIRECTORIES true CONFIGURE_DEPENDS ${dir}/*)
  list(FILTER entries EXCLUDE REGEX "${KIT_NOT_SOURCES}")
  set(dirs ${dir})
  foreach(e ${entries})
    if(IS_DIRECTORY ${dir}/${e})
      list(APPEND dirs ${dir}/${e})
    endif()
  endforeach()
  set(${out} ${dirs} PARENT_SCOPE)
endfunction()

# Test helpers every test folder may include (headers only), found after the folder's own support/.
get_filename_component(KIT_SHARED_TEST_SUPPORT ${CMAKE_CURRENT_LIST_DIR}/../SW/Source/src/corekit/tests/support
  ABSOLUTE)

# One test executable per *Test.cpp in dir or in a folder below it (support/ and peers/ excepted), linked
# with LIBS and gmock_main; dir/support/*.cpp go into each.
# A test file holding a line "// ctest-labels: a b" gets those CTest labels besides "unit".
function(kit_add_tests prefix dir)
  cmake_parse_arguments(T "" "" "LIBS;DEFINES;DEPENDS" ${ARGN})
  file(GLOB_RECURSE found RELATIVE ${dir} CONFIGURE_DEPENDS ${dir}/*Test.cpp)
  list(FILTER found EXCLUDE REGEX "^(support|peers)/")
  set(tests)
  foreach(f ${found})
    list(APPEND tests ${dir}/${f})
  endforeach()
  file(GLOB support CONFIGURE_DEPENDS ${dir}/support/*.cpp)
  foreach(f ${tests})
    get_filename_component(name ${f} NAME_WE)
    set(exe ${prefix}_${name})
    add_executable(${exe} ${f} ${support})
    target_include_directories(${exe} PRIVATE ${dir} ${dir}/support ${KIT_SHARED_TEST_SUPPORT})
    target_link_libraries(${exe} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest GTest::gmock_main Threads::Threads)
    target_compile_definitions(${exe} PRIVATE
      KIT_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      KIT_BINARY_DIR="${PROJECT_BINARY_DIR}"
      KIT_PYTHON="${Python3_EXECUTABLE}"
      KIT_CMAKE="${CMAKE_COMMAND}"
      ${T_DEFINES})
    if(T_DEPENDS)
      add_dependencies(${exe} ${T_DEPENDS})
    endif()
    kit_discover_tests(${exe} ${f} unit 300)
  endforeach()
endfunction()

# The GoogleTest cases of the test executable exe, built from the file source, as CTest tests run in the
# build folder: labelled label and the labels of the file's "// ctest-labels:" lines, each with the
# timeout in seconds.
function(kit_discover_tests exe source label timeout)
  set(labels ${label})
  file(STRINGS ${source} marks REGEX "^// ctest-labels:")
  foreach(m ${marks})
    string(REGEX REPLACE "^// ctest-labels:[ ]*" "" m "${m}")
    separate_arguments(m)
    list(APPEND labels ${m})
  endforeach()
  list(REMOVE_DUPLICATES labels)
  # One label text: a list here would be spread into separate properties.
  string(REPLACE ";" "," labels "${labels}")
  gtest_discover_tests(${exe}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
    PROPERTIES LABELS "${labels}" TIMEOUT ${timeout})
endfunction()
