# Installing Vortaq as a desktop program of this platform: the two programs, the desktop
# entry, the program's icon in the hicolor theme and the manual page of vortaq-get.
# `cpack -G DEB` in the build folder packs the same files as a Debian package.
include(GNUInstallDirs)

# The icon is drawn once, as an SVG; the bitmaps desktops ask for are rendered from it.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(GZIP gzip REQUIRED)

set(VORTAQ_ICON_SIZES 16 22 24 32 48 64 128 256 512)
set(VORTAQ_ICON_SVG ${PROJECT_SOURCE_DIR}/dist/icons/vortaq.svg)
set(VORTAQ_DIST_OUT ${PROJECT_BINARY_DIR}/dist)
set(VORTAQ_DIST_FILES)
foreach(size IN LISTS VORTAQ_ICON_SIZES)
    set(png ${VORTAQ_DIST_OUT}/icons/${size}x${size}/vortaq.png)
    add_custom_command(OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${VORTAQ_DIST_OUT}/icons/${size}x${size}
        COMMAND ${RSVG_CONVERT} --width=${size} --height=${size} --output=${png}
                ${VORTAQ_ICON_SVG}
        DEPENDS ${VORTAQ_ICON_SVG}
        COMMENT "Rendering the ${size}x${size} icon"
        VERBATIM)
    list(APPEND VORTAQ_DIST_FILES ${png})
    install(FILES ${png}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# Manual pages are installed compressed, as the distribution keeps them.
configure_file(${PROJECT_SOURCE_DIR}/dist/man/vortaq-get.1.in ${VORTAQ_DIST_OUT}/man/vortaq-get.1
    @ONLY)
set(VORTAQ_MAN_GZ ${VORTAQ_DIST_OUT}/man/vortaq-get.1.gz)
add_custom_command(OUTPUT ${VORTAQ_MAN_GZ}
    COMMAND ${GZIP} -9 -n -k -f ${VORTAQ_DIST_OUT}/man/vortaq-get.1
    DEPENDS ${VORTAQ_DIST_OUT}/man/vortaq-get.1
    COMMENT "Compressing the manual page of vortaq-get"
    VERBATIM)
list(APPEND VORTAQ_DIST_FILES ${VORTAQ_MAN_GZ})

# The browser extension, one source for Chromium and Firefox, as the browsers load it:
# build/browser/, installed as share/vortaq/browser/. The native-messaging host's name, the
# Chromium extension's id (fixed by the public key in its manifest) and the Firefox
# extension's id are how the extension and the host's manifests name each other.
set(VORTAQ_HOST_NAME org.example.vortaq)
set(VORTAQ_CHROMIUM_EXTENSION_ID bpmkobmhlplccbhkbkmhgbfjpalopimo)
set(VORTAQ_GECKO_ID vortaq-browser@example.org)
set(VORTAQ_BROWSER_OUT ${PROJECT_BINARY_DIR}/browser)
configure_file(${PROJECT_SOURCE_DIR}/browser/manifest.json.in ${VORTAQ_BROWSER_OUT}/manifest.json
    @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/browser/settings.js ${VORTAQ_BROWSER_OUT}/settings.js @ONLY)
foreach(file background.js options.html options.js)
    configure_file(${PROJECT_SOURCE_DIR}/browser/${file} ${VORTAQ_BROWSER_OUT}/${file} COPYONLY)
endforeach()
foreach(size 16 32 48 128)
    set(png ${VORTAQ_BROWSER_OUT}/icons/${size}.png)
    add_custom_command(OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${VORTAQ_BROWSER_OUT}/icons
        COMMAND ${RSVG_CONVERT} --width=${size} --height=${size} --output=${png}
                ${VORTAQ_ICON_SVG}
        DEPENDS ${VORTAQ_ICON_SVG}
        COMMENT "Rendering the extension's ${size}x${size} icon"
        VERBATIM)
    list(APPEND VORTAQ_DIST_FILES ${png})
endforeach()
add_custom_target(dist_files ALL DEPENDS ${VORTAQ_DIST_FILES})
install(DIRECTORY ${VORTAQ_BROWSER_OUT}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/vortaq/browser)

# The host's manifests for Chromium and Firefox, completed at install time with the host's
# absolute path under the prefix given then (cmake/InstallBrowserHosts.cmake says where each
# goes). Empty folders here: where the browsers look for that prefix.
set(VORTAQ_CHROMIUM_HOSTS_DIR "" CACHE PATH
    "Where the Chromium native-messaging manifest goes; empty: by the install prefix")
set(VORTAQ_FIREFOX_HOSTS_DIR "" CACHE PATH
    "Where the Firefox native-messaging manifest goes; empty: by the install prefix")
foreach(browser chromium firefox)
    set(VORTAQ_HOST_PATH "@VORTAQ_HOST_PATH@") # filled in at install time
    configure_file(${PROJECT_SOURCE_DIR}/dist/browser/${browser}-host.json.in
        ${VORTAQ_DIST_OUT}/browser/${browser}-host.json.in @ONLY)
endforeach()
install(CODE "
    set(VORTAQ_HOST_NAME \"${VORTAQ_HOST_NAME}\")
    set(VORTAQ_HOST_TEMPLATES \"${VORTAQ_DIST_OUT}/browser\")
    set(VORTAQ_INSTALL_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
    set(VORTAQ_CHROMIUM_HOSTS_DIR \"${VORTAQ_CHROMIUM_HOSTS_DIR}\")
    set(VORTAQ_FIREFOX_HOSTS_DIR \"${VORTAQ_FIREFOX_HOSTS_DIR}\")
")
install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/InstallBrowserHosts.cmake)

install(TARGETS vortaq vortaq-get vortaq-browser-host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/dist/vortaq.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${VORTAQ_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${VORTAQ_MAN_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The Debian package: its dependencies are the distribution's Qt libraries the programs link
# (found by dpkg-shlibdeps) and the Qt platform plugins, which no program links but the
# desktop program cannot start without.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vortaq)
set(CPACK_PACKAGE_VENDOR "The Vortaq developers")
set(CPACK_PACKAGE_CONTACT "The Vortaq developers <vortaq-dev@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "download manager for HTTP files fetched in parallel ranges")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Vortaq divides a file into up to six byte ranges, fetches them over connections
of their own, joins them and keeps a session file for every download, so that an
interrupted download is resumed, also after a restart. The package holds the
desktop program vortaq and the command-line program vortaq-get.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# The package installs to /usr, so the host's Chromium manifest lands in /etc: a file there is
# the administrator's to change, and dpkg keeps such changes over an upgrade.
file(WRITE ${VORTAQ_DIST_OUT}/deb/conffiles
    "/etc/chromium/native-messaging-hosts/${VORTAQ_HOST_NAME}.json\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${VORTAQ_DIST_OUT}/deb/conffiles)
include(CPack)
