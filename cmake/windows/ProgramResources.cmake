# add_windows_resources(<target> SVG <file> DESCRIPTION <text>)
# Gives a Windows executable what Explorer and the task bar show of it: its icon, made at build
# time from the same SVG as the desktop icons (16, 32 and 48 px pictures and a 256 px PNG, as
# Windows wants them), and its version information; and a manifest naming the systems it was
# made for and the common controls its message boxes use.
include_guard(GLOBAL)

find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(ICOTOOL icotool REQUIRED)

function(add_windows_resources target)
  cmake_parse_arguments(ARG "" "SVG;DESCRIPTION" "" ${ARGN})
  set(RC_PRODUCT Kestrow)
  string(SUBSTRING ${KESTROW_RELEASE_DATE} 0 4 RC_YEAR)
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/${target}_windows)
  set(icon ${folder}/${target}.ico)
  set(pictures)
  set(icotool_arguments)
  foreach(size 16 32 48 256)
    set(picture ${folder}/${size}.png)
    add_custom_command(
      OUTPUT ${picture}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
      COMMAND ${RSVG_CONVERT} --width ${size} --height ${size} --format png --output ${picture} ${ARG_SVG}
      DEPENDS ${ARG_SVG}
      COMMENT "Rendering the ${size} px picture of ${target}.ico"
      VERBATIM)
    list(APPEND pictures ${picture})
    # The 256 px picture stays PNG inside the .ico, as Windows Vista and later read it.
    if(size EQUAL 256)
      list(APPEND icotool_arguments --raw=${picture})
    else()
      list(APPEND icotool_arguments ${picture})
    endif()
  endforeach()
  add_custom_command(
    OUTPUT ${icon}
    COMMAND ${ICOTOOL} --create --output=${icon} ${icotool_arguments}
    DEPENDS ${pictures}
    COMMENT "Making ${target}.ico"
    VERBATIM)

  set(RC_ICON ${icon})
  set(RC_MANIFEST ${folder}/${target}.manifest)
  set(RC_DESCRIPTION "${ARG_DESCRIPTION}")
  set(RC_FILE_NAME "$<TARGET_FILE_NAME:${target}>")
  set(RC_INTERNAL_NAME ${target})
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/program.manifest.in ${RC_MANIFEST} @ONLY)
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/program.rc.in ${folder}/${target}.rc.in @ONLY)
  # The file name comes from the target, known only when the build is generated.
  file(GENERATE OUTPUT ${folder}/${target}.rc INPUT ${folder}/${target}.rc.in)
  target_sources(${target} PRIVATE ${folder}/${target}.rc)
  set_source_files_properties(${folder}/${target}.rc PROPERTIES OBJECT_DEPENDS "${icon};${RC_MANIFEST}")
endfunction()
