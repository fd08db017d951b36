# Installs the build into a scratch prefix and checks that a Linux desktop finds the program: the
# executable, a valid desktop entry whose Exec and Icon name what was installed, and the icons in the
# hicolor theme.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed:\n${output}")
endif()

set(program "${PREFIX}/bin/kavadeck")
set(entry "${PREFIX}/share/applications/kavadeck.desktop")
set(png "${PREFIX}/share/icons/hicolor/256x256/apps/kavadeck.png")
set(svg "${PREFIX}/share/icons/hicolor/scalable/apps/kavadeck.svg")
foreach(path IN ITEMS "${program}" "${entry}" "${png}" "${svg}")
    if(NOT EXISTS "${path}")
        message(FATAL_ERROR "not installed: ${path}\n${output}")
    endif()
endforeach()
execute_process(COMMAND test -x "${program}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "not executable: ${program}")
endif()

file(STRINGS "${entry}" exec_line REGEX "^Exec=")
file(STRINGS "${entry}" icon_line REGEX "^Icon=")
if(NOT exec_line STREQUAL "Exec=kavadeck")
    message(FATAL_ERROR "desktop entry starts '${exec_line}', the installed program is bin/kavadeck")
endif()
if(NOT icon_line STREQUAL "Icon=kavadeck")
    message(FATAL_ERROR "desktop entry names '${icon_line}', the installed icons are kavadeck.png/.svg")
endif()

# Icon themes want the PNG's size to match its folder.
file(READ "${png}" header LIMIT 24 HEX)
string(SUBSTRING "${header}" 32 16 size_hex) # IHDR width and height, 4 bytes each
if(NOT size_hex STREQUAL "0000010000000100")
    message(FATAL_ERROR "kavadeck.png is not 256x256 (IHDR ${size_hex})")
endif()

find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
if(DESKTOP_FILE_VALIDATE)
    execute_process(COMMAND "${DESKTOP_FILE_VALIDATE}" "${entry}"
                    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0 OR output MATCHES "error")
        message(FATAL_ERROR "desktop-file-validate: ${output}")
    endif()
else()
    message(FATAL_ERROR "desktop-file-validate is missing (Debian package desktop-file-utils)")
endif()
message(STATUS "installed layout is complete under ${PREFIX}")
