# vaskel_library(NAME [DEPS lib...]): a static library vaskel_NAME made of every .cpp in the
# calling folder. DEPS names the libraries of the folders it includes (each folder includes
# only folders before it in src/CMakeLists.txt's order) and the system libraries it uses.
function(vaskel_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  # An executable's main() belongs to the executable, never to a library.
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  if(NOT sources)
    # A folder whose code is not written yet: headers only.
    add_library(vaskel_${name} INTERFACE)
    target_include_directories(vaskel_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(vaskel_${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(vaskel_${name} STATIC ${sources})
  target_include_directories(vaskel_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(vaskel_${name} PUBLIC ${ARG_DEPS})
endfunction()

# vaskel_tests(FOLDER LIBS lib... [LABELS label...]): one GoogleTest executable per
# tests/FOLDER/*_test.cpp, named FOLDER_<file>, registered with CTest.
function(vaskel_tests folder)
  cmake_parse_arguments(ARG "" "" "LIBS;LABELS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(source ${tests})
    get_filename_component(stem ${source} NAME_WE)
    set(target ${folder}_${stem})
    add_executable(${target} ${source})
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    gtest_discover_tests(${target}
      DISCOVERY_MODE PRE_TEST
      PROPERTIES LABELS "${folder};${ARG_LABELS}"
      EXTRA_ARGS --gtest_brief=1)
  endforeach()
endfunction()
