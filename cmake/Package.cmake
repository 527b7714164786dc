# The manual page and the Debian package (`./chainwave.sh package`, or `cpack -G DEB` in a build folder).

set(manpage ${CMAKE_BINARY_DIR}/chainwave-studio.1)
add_custom_command(
    OUTPUT ${manpage}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:chainwave-studio> -DOUTPUT=${manpage}
            -DVERSION=${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}
            -P ${PROJECT_SOURCE_DIR}/tools/manpage/MakeManPage.cmake
    DEPENDS chainwave-studio ${PROJECT_SOURCE_DIR}/tools/manpage/MakeManPage.cmake
    COMMENT "Writing the manual page from the usage text"
    VERBATIM)
add_custom_target(chainwave-manpage ALL DEPENDS ${manpage})
install(FILES ${manpage} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${CHAINWAVE_EXECUTABLE_NAME})
set(CPACK_PACKAGE_VENDOR ${CHAINWAVE_COMPANY_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH})
set(CPACK_PACKAGE_CONTACT "Chainwave Studio developers <chainwave@tarnwick.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Joins audio files into one file with FFmpeg")
set(CPACK_PACKAGE_DESCRIPTION
    "Chainwave Studio joins audio files, in the order you set, into one output file of fourteen formats, by "
    "stream copy or by re-encoding. It keeps the sources' tags and cover and can give the output one chapter "
    "per file. It has a window and a command line for scripts.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${CHAINWAVE_SITE_URL})
# The Qt libraries are found by dpkg-shlibdeps from the binary. FFmpeg's libraries are opened at run time
# (LibAv: reading files, and decoding and resampling the sources of a re-encode), by the major versions of the
# headers the program is built with, so the package names them; the ffmpeg program runs every join. Qt's
# platform plug-ins and the SVG image plug-in are loaded at run time too.
find_package(PkgConfig REQUIRED)
pkg_check_modules(CHAINWAVE_LIBAV REQUIRED libavformat libavcodec libavutil libswresample)
set(libav_runtime "")
foreach(library avformat avcodec avutil swresample)
    string(REGEX MATCH "^[0-9]+" major "${CHAINWAVE_LIBAV_lib${library}_VERSION}")
    string(APPEND libav_runtime ", lib${library}${major}")
endforeach()
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ffmpeg${libav_runtime}, qt6-qpa-plugins, libqt6svg6")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-gtk-platformtheme")
include(CPack)
