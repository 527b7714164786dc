# The manual page, the package's documents and the Debian package (`./chainwave.sh package`, or `cpack -G DEB`
# in a build folder).

set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH})

# Debian keeps manual pages and changelogs compressed with gzip at its highest level, without a time stamp
# (-n), so that the same sources give the same package.
find_program(CHAINWAVE_GZIP gzip REQUIRED)

set(manpage ${CMAKE_BINARY_DIR}/chainwave-studio.1)
add_custom_command(
    OUTPUT ${manpage}.gz
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:chainwave-studio> -DOUTPUT=${manpage}
            -DVERSION=${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}
            -P ${PROJECT_SOURCE_DIR}/tools/manpage/MakeManPage.cmake
    COMMAND ${CHAINWAVE_GZIP} -9 -n -k -f ${manpage}
    DEPENDS chainwave-studio ${PROJECT_SOURCE_DIR}/tools/manpage/MakeManPage.cmake
    COMMENT "Writing the manual page from the usage text"
    VERBATIM)

# The package's changelog, in Debian's format; its newest entry must be this version. The package is native
# (its version has no Debian revision), so the file is changelog.gz.
set(changelog_source ${PROJECT_SOURCE_DIR}/cmake/debian/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog_source})
file(STRINGS ${changelog_source} changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^${CHAINWAVE_EXECUTABLE_NAME} \\(${CPACK_PACKAGE_VERSION}\\) ")
    message(FATAL_ERROR "The newest entry of ${changelog_source} is \"${changelog_head}\"; it must be version "
                        "${CPACK_PACKAGE_VERSION}, the project's.")
endif()
set(changelog ${CMAKE_BINARY_DIR}/changelog)
add_custom_command(
    OUTPUT ${changelog}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${changelog_source} ${changelog}
    COMMAND ${CHAINWAVE_GZIP} -9 -n -f ${changelog}
    DEPENDS ${changelog_source}
    COMMENT "Compressing the changelog"
    VERBATIM)
add_custom_target(chainwave-documents ALL DEPENDS ${manpage}.gz ${changelog}.gz)
install(FILES ${manpage}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The copyright file in Debian's machine-readable format.
install(FILES ${changelog}.gz ${PROJECT_SOURCE_DIR}/cmake/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${CHAINWAVE_EXECUTABLE_NAME})
set(CPACK_PACKAGE_VENDOR ${CHAINWAVE_COMPANY_NAME})
set(CPACK_PACKAGE_CONTACT "Chainwave Studio developers <chainwave@tarnwick.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Joins audio files into one file with FFmpeg")
# One text, its lines as the control file shows them (set() would join several texts with ";").
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Chainwave Studio joins audio files, in the order you set, into one output\n"
    "file of fifteen formats (MP3, M4A, M4B, FLAC, Ogg, Opus, WAV and more),\n"
    "by stream copy where the files agree or by re-encoding. The output keeps\n"
    "the sources' tags and cover and can have one chapter per file.\n"
    "\n"
    "It has a window to gather and order the files, and a command line for\n"
    "scripts. The joining is done by FFmpeg.")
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
