# A static library links even when it calls what only a library it does not list defines; the call
# fails later, in some program, or not at all when that program links both. So each library is also
# linked whole into a throw-away shared object with only its LIBS and no undefined symbol allowed:
# a call against the arrows fails the build there. Clang's sanitizer runtimes are left out of shared
# objects, so that build skips the check; the GCC builds (with or without sanitizers) run it.
# The Windows build skips it too: the Linux build checks the same arrows, and platform/win32's are
# few.
if(WIN32)
  set(tamix_check_links_default OFF)
elseif(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR NOT (TAMIX_SANITIZE OR TAMIX_FUZZ))
  set(tamix_check_links_default ON)
else()
  set(tamix_check_links_default OFF)
endif()
option(TAMIX_CHECK_LINKS "Fail the build when a library uses one it does not list" ${tamix_check_links_default})
set(TAMIX_LINK_CHECK_SOURCE ${PROJECT_BINARY_DIR}/link-check/empty.cpp)
file(CONFIGURE OUTPUT ${TAMIX_LINK_CHECK_SOURCE} CONTENT "// Only the library linked in counts.\n")

function(tamix_link_check name)
  add_library(${name}_link_check SHARED ${TAMIX_LINK_CHECK_SOURCE})
  target_link_libraries(${name}_link_check PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${name}>")
  target_link_options(${name}_link_check PRIVATE -Wl,--no-undefined)
  set_target_properties(${name}_link_check PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/link-check)
endfunction()

# A library made of every .cpp in the given folders (relative to src/). New files are picked up on
# the next build without editing CMake.
function(tamix_library name)
  cmake_parse_arguments(ARG "" "" "FOLDERS;LIBS" ${ARGN})
  set(sources "")
  foreach(folder IN LISTS ARG_FOLDERS)
    file(GLOB found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
    if(TAMIX_CHECK_LINKS)
      tamix_link_check(${name})
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_LIBS})
  endif()
endfunction()

# Test programs of one folder of tests/: *_test.cpp are unit tests, *_integration_test.cpp run real
# processes, sockets and files, *_gui_test.cpp need Qt. Each kind is one program with its CTest label.
# SUPPORT links the shared fakes of tests/support (and so the launcher library); KINDS names the kinds
# built (all three by default); EXCLUDE names test files this build leaves out.
function(tamix_tests folder)
  cmake_parse_arguments(ARG "SUPPORT" "" "LIBS;KINDS;EXCLUDE" ${ARGN})
  if(NOT ARG_KINDS)
    set(ARG_KINDS unit integration gui)
  endif()
  file(GLOB all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*_test.cpp)
  foreach(left_out IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM all ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/${left_out})
  endforeach()
  set(unit ${all})
  list(FILTER unit EXCLUDE REGEX "_(integration|gui)_test\\.cpp$")
  set(integration ${all})
  list(FILTER integration INCLUDE REGEX "_integration_test\\.cpp$")
  set(gui ${all})
  list(FILTER gui INCLUDE REGEX "_gui_test\\.cpp$")
  string(REPLACE "/" "_" base ${folder})
  foreach(kind unit integration gui)
    if(${kind} AND kind IN_LIST ARG_KINDS)
      set(exe ${base}_${kind}_tests)
      add_executable(${exe} ${${kind}})
      target_link_libraries(${exe} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
      # Library tests link only their library; launcher tests also get the shared fakes.
      if(ARG_SUPPORT)
        target_link_libraries(${exe} PRIVATE test_support)
      else()
        target_include_directories(${exe} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
      endif()
      target_compile_definitions(${exe} PRIVATE
        TAMIX_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        TAMIX_BINARY_DIR="${PROJECT_BINARY_DIR}")
      if(TARGET tamix-launcher)
        add_dependencies(${exe} tamix-launcher)
        target_compile_definitions(${exe} PRIVATE TAMIX_LAUNCHER_BIN="$<TARGET_FILE:tamix-launcher>")
      endif()
      if(TARGET tamix-launcher-qt)
        add_dependencies(${exe} tamix-launcher-qt)
        target_compile_definitions(${exe} PRIVATE TAMIX_QT_MODULE="$<TARGET_FILE:tamix-launcher-qt>")
      endif()
      if(TARGET stand-in-server)
        add_dependencies(${exe} stand-in-server)
        target_compile_definitions(${exe} PRIVATE TAMIX_STANDIN_BIN="$<TARGET_FILE:stand-in-server>")
      endif()
      set(timeout 60)
      if(kind STREQUAL "integration")
        set(timeout 120)
      endif()
      gtest_discover_tests(${exe}
        DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS ${kind} TIMEOUT ${timeout})
    endif()
  endforeach()
endfunction()
