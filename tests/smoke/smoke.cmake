# Desktop-only test targets, included from src/shell/gtk/CMakeLists.txt (VASKEL_DESKTOP=ON).
find_package(GTest REQUIRED)
include(GoogleTest)

# Unit tests of the GTK shell's pure parts; embeds the conformance pages as its fixture.
add_executable(smoke_gtk_units_test ${CMAKE_CURRENT_LIST_DIR}/gtk_units_test.cpp)
target_include_directories(smoke_gtk_units_test PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_compile_definitions(smoke_gtk_units_test PRIVATE VASKEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
target_link_libraries(smoke_gtk_units_test PRIVATE vaskel_shell_gtk vaskel_backend
                      GTest::gtest GTest::gtest_main)
vaskel_embed_pages(smoke_gtk_units_test ${CMAKE_CURRENT_LIST_DIR}/pages)
gtest_discover_tests(smoke_gtk_units_test DISCOVERY_MODE PRE_TEST
                     PROPERTIES LABELS "shell;desktop" EXTRA_ARGS --gtest_brief=1)

# The probe: the GTK shell with the main window and a few test commands; tests/smoke/run.sh
# drives it under Xvfb. Its page set is the program's pages plus the conformance pages.
add_executable(shell_probe ${CMAKE_CURRENT_LIST_DIR}/shell_probe.cpp)
set_target_properties(shell_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/smoke)
target_link_libraries(shell_probe PRIVATE vaskel_shell_gtk vaskel_backend)
vaskel_embed_pages(shell_probe ${PROJECT_SOURCE_DIR}/pages ${CMAKE_CURRENT_LIST_DIR}/pages)
