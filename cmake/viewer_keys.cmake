# The viewer's keys (platform/host/viewer_keys.json) as the window's C++
# table: write_viewer_keys_table(JSON OUT) writes OUT, a header of
# kViewerKeyTable and kViewerVolumeStep, when its content changes. An action
# is the enumerator ViewerAction::k<Action> (platform/host/window/viewer_keys.h),
# so a row the window cannot do does not compile.
set(TESSARINE_MOST_VIEWER_KEYS 4)  # ViewerKeyRow's arrays

function(viewer_keys_cxx_string text out)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

# The key names of a row's list (`window` or `page`) as a C++ braced list.
function(viewer_keys_cxx_names json index list out)
  string(JSON count LENGTH "${json}" actions ${index} ${list})
  if(count EQUAL 0 OR count GREATER TESSARINE_MOST_VIEWER_KEYS)
    message(FATAL_ERROR "viewer_keys.json: row ${index} has ${count} ${list} keys (1 to ${TESSARINE_MOST_VIEWER_KEYS})")
  endif()
  set(names "")
  math(EXPR last "${count} - 1")
  foreach(k RANGE ${last})
    string(JSON name GET "${json}" actions ${index} ${list} ${k})
    viewer_keys_cxx_string("${name}" quoted)
    list(APPEND names "${quoted}")
  endforeach()
  list(JOIN names ", " names)
  set(${out} "{${names}}" PARENT_SCOPE)
endfunction()

function(write_viewer_keys_table json_file out_file)
  file(READ "${json_file}" json)
  string(JSON step GET "${json}" volumeStep)
  string(JSON count LENGTH "${json}" actions)
  math(EXPR last "${count} - 1")
  set(rows "")
  foreach(i RANGE ${last})
    string(JSON action GET "${json}" actions ${i} action)
    string(SUBSTRING "${action}" 0 1 first)
    string(SUBSTRING "${action}" 1 -1 rest)
    string(TOUPPER "${first}" first)
    string(JSON does GET "${json}" actions ${i} does)
    string(JSON detail GET "${json}" actions ${i} detail)
    string(REPLACE "{step}" "${step}" detail "${detail}")
    string(JSON repeats ERROR_VARIABLE none GET "${json}" actions ${i} repeats)
    if(repeats STREQUAL "ON")
      set(repeats true)
    else()
      set(repeats false)
    endif()
    viewer_keys_cxx_string("${action}" name)
    viewer_keys_cxx_string("${does}" does)
    viewer_keys_cxx_string("${detail}" detail)
    viewer_keys_cxx_names("${json}" ${i} window window)
    viewer_keys_cxx_names("${json}" ${i} page page)
    string(APPEND rows "    {ViewerAction::k${first}${rest}, ${name}, ${does}, ${detail}, ${repeats}, ${window}, ${page}},\n")
  endforeach()
  file(CONFIGURE OUTPUT "${out_file}" @ONLY CONTENT "// Generated from platform/host/viewer_keys.json; do not edit.
#pragma once
#include \"platform/host/window/viewer_keys.h\"

namespace platform {
inline constexpr int kViewerVolumeStep = @step@;
inline constexpr ViewerKeyRow kViewerKeyTable[] = {
@rows@};
}  // namespace platform
")
endfunction()
