# The browser build and its test in headless Chromium, as one test: scripts/web.sh builds the page
# from this build's Data.dat into web/, then tests/web/browser_test.mjs plays it against this
# build's headless runner. Registered where emscripten, node and a chromium are found (scripts/setup.sh
# test installs them); not in the sanitizer build, which would only build the same page again.
find_program(PEBBLOR_EMCMAKE emcmake)
find_program(PEBBLOR_NODE node)
find_program(PEBBLOR_CHROMIUM NAMES chromium chromium-browser google-chrome google-chrome-stable)
if(PEBBLOR_SANITIZE OR NOT TARGET pebblor-sim)
  return()
endif()
if(NOT PEBBLOR_EMCMAKE OR NOT PEBBLOR_NODE OR NOT PEBBLOR_CHROMIUM OR NOT EXISTS /usr/include/stb/stb_image.h)
  message(STATUS "The browser test is left out: it needs emscripten, node-acorn, libstb-dev and chromium "
                 "(scripts/setup.sh test installs them)")
  return()
endif()
add_test(NAME web_browser
  COMMAND bash -c "\"$0/scripts/web.sh\" --data \"$1\" --out \"$1/web\" >\"$1/web-build.log\" 2>&1 || { cat \"$1/web-build.log\"; exit 1; }; PEBBLOR_CHROMIUM=\"$3\" \"$4\" \"$0/tests/web/browser_test.mjs\" --site \"$1/web\" --sim \"$2\" --data \"$1\" --source \"$0\""
    ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR} $<TARGET_FILE:pebblor-sim> ${PEBBLOR_CHROMIUM} ${PEBBLOR_NODE})
# Alone: the web build takes every core for a few seconds, and the page's frame figures are
# printed from a quiet machine.
set_tests_properties(web_browser PROPERTIES TIMEOUT 400 RUN_SERIAL TRUE)
