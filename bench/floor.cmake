# The floor of the converter benchmark (bench/convert_bench.sh): import and export in C over
# SQLite's C API alone, no C++ runtime.
enable_language(C)
add_executable(floor ${CMAKE_CURRENT_LIST_DIR}/floor.c)
set_target_properties(floor PROPERTIES C_STANDARD 11 C_STANDARD_REQUIRED ON LINKER_LANGUAGE C
                                       AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
target_link_libraries(floor PRIVATE SQLite::SQLite3 m)
