# The real-window tests: the game in an X server of its own (Xvfb), driven by real X input
# events, checked on dumps of its window; and the installation into a temporary folder.
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
add_executable(pebblor-xtool
  ${CMAKE_SOURCE_DIR}/tests/e2e/xtool_main.cpp
  ${CMAKE_SOURCE_DIR}/tests/e2e/rgb_image.cpp
  ${CMAKE_SOURCE_DIR}/tests/e2e/x_capture.cpp
  ${CMAKE_SOURCE_DIR}/tests/e2e/x_close.cpp
  ${CMAKE_SOURCE_DIR}/tests/e2e/x_properties.cpp)
target_link_libraries(pebblor-xtool PRIVATE pebblor_core PkgConfig::X11)

# The tests run alone (RUN_SERIAL): real input is timed in seconds, and a machine busy with the
# other tests would slow the game's frames under it.
add_test(NAME e2e_window
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/e2e/e2e_window.sh --present surface
    --game $<TARGET_FILE:pebblor> --xtool $<TARGET_FILE:pebblor-xtool>
    --sim $<TARGET_FILE:pebblor-sim> --build ${CMAKE_BINARY_DIR} --source ${CMAKE_SOURCE_DIR})
set_tests_properties(e2e_window PROPERTIES TIMEOUT 240 RUN_SERIAL TRUE)
# The same play through the GPU renderer's path (here software GL): both ways to the screen.
add_test(NAME e2e_window_accelerated
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/e2e/e2e_window.sh --present accelerated
    --game $<TARGET_FILE:pebblor> --xtool $<TARGET_FILE:pebblor-xtool>
    --sim $<TARGET_FILE:pebblor-sim> --build ${CMAKE_BINARY_DIR} --source ${CMAKE_SOURCE_DIR})
set_tests_properties(e2e_window_accelerated PROPERTIES TIMEOUT 240 RUN_SERIAL TRUE)


add_test(NAME install_layout
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/e2e/install_test.sh
    --build ${CMAKE_BINARY_DIR} --source ${CMAKE_SOURCE_DIR}
    --xtool $<TARGET_FILE:pebblor-xtool> --sim $<TARGET_FILE:pebblor-sim>
    --config $<IF:$<BOOL:$<CONFIG>>,$<CONFIG>,${CMAKE_BUILD_TYPE}> --sanitized ${PEBBLOR_SANITIZE})
set_tests_properties(install_layout PROPERTIES TIMEOUT 240 RUN_SERIAL TRUE)

# The screenshots' PNG files are unit-tested in the GoogleTest executable (tests/e2e_image_test.cpp).
if(TARGET pebblor_tests)
  target_sources(pebblor_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/e2e/rgb_image.cpp)
endif()
