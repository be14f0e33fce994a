# The optional tools of the tests. Without one, the tests that need it are
# left out with a message, and everything else still builds and runs. The
# programs the test scripts start (Xvfb, xdotool, convert, valgrind) are
# looked for on PATH alone, where the scripts find them.
#   Python 3 with Pillow  the test scripts; the system's Python by default,
#                         which Debian's python3-pil belongs to
#   Xvfb, xdotool         real-window tests
#   convert               the cross-check against ImageMagick's files
#   valgrind, X11         memcheck runs
#   benchmark             bench/ (Google Benchmark)
if(NOT DEFINED Python3_ROOT_DIR)
  set(Python3_ROOT_DIR /usr)
endif()
find_package(Python3 COMPONENTS Interpreter)
set(PILLOW_FOUND FALSE)
if(Python3_Interpreter_FOUND)
  execute_process(COMMAND ${Python3_EXECUTABLE} -c "import PIL" RESULT_VARIABLE pillowMissing
                  OUTPUT_QUIET ERROR_QUIET)
  if(pillowMissing EQUAL 0)
    set(PILLOW_FOUND TRUE)
  endif()
endif()
foreach(tool Xvfb xdotool convert valgrind)
  string(TOUPPER ${tool} variable)
  find_program(${variable}_EXECUTABLE ${tool} NO_CMAKE_SYSTEM_PATH)
endforeach()
find_package(X11)
find_package(benchmark CONFIG)

# Sets out to TRUE in the caller when every named result is true; else to
# FALSE, saying which tests are left out for want of what.
function(require_test_tools out what)
  set(missing)
  foreach(result IN LISTS ARGN)
    if(NOT ${result})
      string(REGEX REPLACE "_(FOUND|EXECUTABLE|Interpreter_FOUND)$" "" name ${result})
      list(APPEND missing ${name})
    endif()
  endforeach()
  if(missing)
    list(JOIN missing ", " missing)
    message(STATUS "Leaving out ${what}: no ${missing}")
    set(${out} FALSE PARENT_SCOPE)
  else()
    set(${out} TRUE PARENT_SCOPE)
  endif()
endfunction()
