# Run by `cmake --install` (and cpack): writes the native-messaging manifests of
# vortaq-browser-host where Chromium and Firefox look for them, each naming the host by its
# absolute path under the prefix of this install.
#   a prefix in the installing user's home (--prefix ~/.local): that user's own folders,
#     $XDG_CONFIG_HOME/chromium/NativeMessagingHosts (~/.config/...) and
#     ~/.mozilla/native-messaging-hosts;
#   any other prefix (/usr, /usr/local, /opt/...): the system's,
#     /etc/chromium/native-messaging-hosts and /usr/lib/mozilla/native-messaging-hosts.
# VORTAQ_CHROMIUM_HOSTS_DIR and VORTAQ_FIREFOX_HOSTS_DIR, when set, name the folders instead.
# DESTDIR is honoured, as for every other file.
set(prefix "${CMAKE_INSTALL_PREFIX}")
set(home "$ENV{HOME}")
if(IS_ABSOLUTE "${VORTAQ_INSTALL_BINDIR}")
    set(host "${VORTAQ_INSTALL_BINDIR}/vortaq-browser-host")
else()
    set(host "${prefix}/${VORTAQ_INSTALL_BINDIR}/vortaq-browser-host")
endif()
cmake_path(NORMAL_PATH host)

string(LENGTH "${home}/" home_length)
string(SUBSTRING "${prefix}/" 0 ${home_length} prefix_start)
if(NOT home STREQUAL "" AND NOT home STREQUAL "/" AND prefix_start STREQUAL "${home}/")
    if(NOT "$ENV{XDG_CONFIG_HOME}" STREQUAL "")
        set(config "$ENV{XDG_CONFIG_HOME}")
    else()
        set(config "${home}/.config")
    endif()
    set(chromium_dir "${config}/chromium/NativeMessagingHosts")
    set(firefox_dir "${home}/.mozilla/native-messaging-hosts")
else()
    set(chromium_dir "/etc/chromium/native-messaging-hosts")
    set(firefox_dir "/usr/lib/mozilla/native-messaging-hosts")
endif()
if(NOT VORTAQ_CHROMIUM_HOSTS_DIR STREQUAL "")
    set(chromium_dir "${VORTAQ_CHROMIUM_HOSTS_DIR}")
endif()
if(NOT VORTAQ_FIREFOX_HOSTS_DIR STREQUAL "")
    set(firefox_dir "${VORTAQ_FIREFOX_HOSTS_DIR}")
endif()

# The path inside a JSON string.
string(REPLACE "\\" "\\\\" host_json "${host}")
string(REPLACE "\"" "\\\"" host_json "${host_json}")
foreach(browser chromium firefox)
    file(READ "${VORTAQ_HOST_TEMPLATES}/${browser}-host.json.in" manifest)
    string(REPLACE "@VORTAQ_HOST_PATH@" "${host_json}" manifest "${manifest}")
    set(destination "$ENV{DESTDIR}${${browser}_dir}/${VORTAQ_HOST_NAME}.json")
    message(STATUS "Installing: ${destination}")
    file(WRITE "${destination}" "${manifest}")
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${destination}")
endforeach()
