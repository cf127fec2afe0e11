# Compiles probe files as the show's or the machine's code is compiled: one
# that includes a machine header must compile, one that includes a recording
# header must not, with LIBRARIES=ON (the show) neither must one that
# includes a library header, and with OS=ON (the show) neither must one that
# includes the operating system's interface.
# Run as: cmake -DCXX=... -DINCLUDES="dir|dir" -DWORK=dir [-DLIBRARIES=ON] [-DOS=ON] -P check_show_rules.cmake
set(flags -std=c++20 -fsyntax-only)
string(REPLACE "|" ";" INCLUDES "${INCLUDES}")
foreach(dir ${INCLUDES})
  list(APPEND flags "-I${dir}")
endforeach()
file(MAKE_DIRECTORY "${WORK}")
file(WRITE "${WORK}/machine_header.cpp" "#include \"platform/machine/vga.h\"\nint main() { return platform::kGraphicsWidth == 320 ? 0 : 1; }\n")
execute_process(COMMAND "${CXX}" ${flags} "${WORK}/machine_header.cpp" RESULT_VARIABLE rc ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "a machine header does not compile here:\n${out}")
endif()

# `include` (as written after #include) must stop the compiler with `rule`.
function(expect_refused include rule)
  string(MAKE_C_IDENTIFIER "${include}" name)
  file(WRITE "${WORK}/${name}.cpp" "#include ${include}\nint main() { return 0; }\n")
  execute_process(COMMAND "${CXX}" ${flags} "${WORK}/${name}.cpp" RESULT_VARIABLE rc ERROR_VARIABLE out)
  if(rc EQUAL 0)
    message(FATAL_ERROR "${include} compiles here")
  endif()
  if(NOT out MATCHES "${rule}")
    message(FATAL_ERROR "${include} fails here, but not by the rule:\n${out}")
  endif()
endfunction()

foreach(header "recorder.h" "capture.h" "video_recorder.h")
  expect_refused("\"platform/host/record/${header}\"" "the recording belongs to the hosts")
endforeach()
if(LIBRARIES)
  foreach(header "SDL.h" "SDL2/SDL.h" "png.h" "libopenmpt/libopenmpt.hpp")
    expect_refused("<${header}>" "use the machine's headers")
  endforeach()
endif()
if(OS)
  expect_refused("\"platform/os/system.h\"" "the show reaches the operating system only through the machine")
endif()
