# The `vaskel` desktop executable: the GTK shell, the back end and the embedded page set.
add_executable(vaskel ${PROJECT_SOURCE_DIR}/src/app/main.cpp)
target_link_libraries(vaskel PRIVATE vaskel_shell_gtk vaskel_backend)
set_target_properties(vaskel PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
vaskel_embed_pages(vaskel ${PROJECT_SOURCE_DIR}/pages)
