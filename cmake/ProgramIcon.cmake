# add_program_icon(<target> SVG <file> PREFIX <resource folder>)
# Renders the program's SVG icon at every size the desktop's icon theme gets and embeds those
# pictures in target as <resource folder>/<size>.png, so the window shows the very pictures that
# are installed as the desktop icon. packaging/ finds them through the target's KESTROW_ICON_DIR.
set(KESTROW_ICON_SIZES 16 32 48 64 128 256)
find_program(RSVG_CONVERT rsvg-convert REQUIRED)

function(add_program_icon target)
  cmake_parse_arguments(ARG "" "SVG;PREFIX" "" ${ARGN})
  set(icon_dir ${CMAKE_CURRENT_BINARY_DIR}/icon)
  set(pictures)
  foreach(size ${KESTROW_ICON_SIZES})
    set(picture ${icon_dir}/${size}.png)
    add_custom_command(
      OUTPUT ${picture}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${icon_dir}
      COMMAND ${RSVG_CONVERT} --width ${size} --height ${size} --format png --output ${picture} ${ARG_SVG}
      DEPENDS ${ARG_SVG}
      COMMENT "Rendering the ${size} px icon of ${target}"
      VERBATIM)
    list(APPEND pictures ${picture})
  endforeach()
  qt_add_resources(${target} ${target}_icon PREFIX ${ARG_PREFIX} BASE ${icon_dir} FILES ${pictures})
  set_target_properties(${target} PROPERTIES KESTROW_ICON_DIR ${icon_dir} KESTROW_ICON_SVG ${ARG_SVG})
endfunction()
