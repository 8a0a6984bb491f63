# Record layouts of the eight handheld databases, on the container and the store (no Qt).
add_library(handheld_layouts STATIC
  src/RecordLayouts.cpp
)
target_include_directories(handheld_layouts PUBLIC include)
target_link_libraries(handheld_layouts PUBLIC handheld_pdb store)

desksunduk_add_test(handheld_layouts_test
  tests/RecordLayoutsTest.cpp
)
target_link_libraries(handheld_layouts_test PRIVATE handheld_layouts test_files)
