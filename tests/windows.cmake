# The unit tests of what the Windows build has so far, run under Wine by scripts/test --windows.
# Left out: the tests of the Linux back ends (they reach into SDL), those that need the graphics
# layer above the GPU one or the console (not ported yet), and those that compare with assimp (no
# assimp for Windows: fbx_assimp_test, model_skin_test).
set(WINDOWS_UNIT_TESTS
  core_console_output_test core_math_test core_timing_test
  fbx_reader_test fbx_regression_test fbx_transform_test gpu_d3d11_test gpu_font_test
  model_animation_test model_character_test model_mesh_arrays_test
  platform_files_test platform_ini_test platform_text_test platform_win32_ini_test platform_win32_test)
list(TRANSFORM WINDOWS_UNIT_TESTS PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/unit/)
list(TRANSFORM WINDOWS_UNIT_TESTS APPEND .cpp)
add_executable(brimvale_unit_tests ${WINDOWS_UNIT_TESTS})
target_link_libraries(brimvale_unit_tests PRIVATE brimvale_model brimvale_input brimvale_graphics_gpu
  GTest::gtest GTest::gtest_main GTest::gmock)
# The test programs run under Wine, which shows the host's root as drive Z:.
set(BRIMVALE_HOST_DRIVE "Z:" CACHE STRING "Where the programs find the host's / (Wine: Z:)")
target_compile_definitions(brimvale_unit_tests PRIVATE
  BRIMVALE_FIXTURES="${BRIMVALE_HOST_DRIVE}${CMAKE_CURRENT_SOURCE_DIR}/fixtures"
  BRIMVALE_BUILD_DIR="${BRIMVALE_HOST_DRIVE}${CMAKE_BINARY_DIR}")
