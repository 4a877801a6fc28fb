# The settings files a completed first start leaves (tests/support/first_start.h),
# made by the build for the tests and the timing tools that start the program
# to copy into their fresh homes.
include_guard(GLOBAL)
add_executable(make_first_start_settings ${PROJECT_SOURCE_DIR}/tests/support/first_start_settings/main.cpp)
target_link_libraries(make_first_start_settings PRIVATE vx_settings)
set(vx_first_start ${CMAKE_BINARY_DIR}/test-data/first-start)
add_custom_command(OUTPUT ${vx_first_start}/PATCHES.BIN
  COMMAND ${CMAKE_COMMAND} -E env VXW_HOME=${vx_first_start}/work/ $<TARGET_FILE:make_first_start_settings>
          ${PROJECT_SOURCE_DIR}/resources/Patches.INI ${vx_first_start} ${CMAKE_BINARY_DIR}/HN
  DEPENDS make_first_start_settings ${PROJECT_SOURCE_DIR}/resources/Patches.INI
  COMMENT "Making the first-start settings files for the tests")
add_custom_target(first_start_settings ALL DEPENDS ${vx_first_start}/PATCHES.BIN)
