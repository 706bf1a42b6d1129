# The unit tests that run on Windows, under Wine by scripts/test --windows. Left out, each for
# its reason:
#   app_loop_test, input_bindings_test, input_key_names_test, input_platform_test: they drive the
#     Linux back end (SDL events, scancodes) directly
#   graphics_shaders_test: the shader cache is the OpenGL device's; Direct3D compiles every start
#   text_wrapper_test: the FreeType and fontconfig back end's own behaviour
#   fbx_assimp_test, model_skin_test: they compare with assimp (none for Windows)
set(WINDOWS_UNIT_TESTS
  camera_test console_commands_test console_completion_test console_drawing_test console_editor_test
  console_variables_test
  core_console_output_test core_log_test core_math_test core_settings_test core_timing_test
  fbx_reader_test fbx_regression_test fbx_transform_test
  frame_driver_test frame_overlays_test frame_passes_test
  gpu_d3d11_test gpu_font_test gpu_test_device
  graphics_hardware_test graphics_primitives_test graphics_shader_bound_test graphics_textures_test
  input_controllers_test model_animation_test model_character_test model_import_test model_materials_test
  model_mesh_arrays_test
  platform_device_input_test platform_files_test platform_ini_test platform_text_test platform_win32_ini_test
  platform_win32_test
  replay_frame_times_test replay_script_test text_cache_test
  world_bullet_memory_test world_contacts_test world_debug_draw_test world_frame_test world_map_test world_objects_test
  world_physics_test world_player_test world_remove_test)
list(TRANSFORM WINDOWS_UNIT_TESTS PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/unit/)
list(TRANSFORM WINDOWS_UNIT_TESTS APPEND .cpp)
add_executable(brimvale_unit_tests ${WINDOWS_UNIT_TESTS})
target_link_libraries(brimvale_unit_tests PRIVATE brimvale_app brimvale_replay GTest::gtest GTest::gtest_main
  GTest::gmock)
# The test programs run under Wine, which shows the host's root as drive Z:.
set(BRIMVALE_HOST_DRIVE "Z:" CACHE STRING "Where the programs find the host's / (Wine: Z:)")
target_compile_definitions(brimvale_unit_tests PRIVATE
  BRIMVALE_FIXTURES="${BRIMVALE_HOST_DRIVE}${CMAKE_CURRENT_SOURCE_DIR}/fixtures"
  BRIMVALE_BUILD_DIR="${BRIMVALE_HOST_DRIVE}${CMAKE_BINARY_DIR}")
