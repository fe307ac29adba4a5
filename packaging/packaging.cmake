# What `cmake --install` puts in place beside the program (src/), and the
# installers CPack makes from it: a .deb on Linux, an NSIS installer on
# Windows (configured here, built only on Windows).

include(GNUInstallDirs)

set(KIVORA_PACKAGE_CONTACT "Kivora developers <packaging@kivora.invalid>" CACHE STRING
    "Maintainer named in the installers")

set(CPACK_PACKAGE_NAME kivora)
set(CPACK_PACKAGE_VENDOR Kivora)
set(CPACK_PACKAGE_CONTACT "${KIVORA_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Arabic news reader and radio for one WordPress news site")
set(CPACK_PACKAGE_DESCRIPTION
    "Kivora (كيفورا) shows a WordPress news site's latest and featured articles,\n"
    "its sections, full articles with reactions and comments, and reads the\n"
    "latest headlines aloud as a radio. It announces new articles that match\n"
    "the reader's sections, keywords and hashtags.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGE_INSTALL_DIRECTORY Kivora)
set(CPACK_PACKAGE_EXECUTABLES kivora Kivora)
set(CPACK_STRIP_FILES ON)

if(WIN32)
    # Qt's libraries, plug-ins and the QML modules the views import, beside
    # kivora.exe in the installed tree.
    if(CMAKE_CROSSCOMPILING)
        # Built on Linux (scripts/windows): no windeployqt there. The set is
        # derived from the program's imports (packaging/windows/deploy.py);
        # a plug-in, module or DLL it needs that is missing fails the install.
        find_package(Python3 REQUIRED COMPONENTS Interpreter)
        find_program(KIVORA_QMLIMPORTSCANNER qmlimportscanner
            PATHS ${QT_HOST_PATH}/lib/qt6/libexec ${QT_HOST_PATH}/libexec NO_DEFAULT_PATH REQUIRED)
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
            OUTPUT_VARIABLE kivora_libstdcxx OUTPUT_STRIP_TRAILING_WHITESPACE)
        get_filename_component(kivora_gcc_runtime "${kivora_libstdcxx}" DIRECTORY)
        set(kivora_mingw_root /usr/${KIVORA_MINGW_TRIPLET})
        # The platform, TLS through Schannel, the article store's SQLite,
        # the site's pictures (PNG is built into Qt), sound through Media Foundation.
        set(kivora_qt_plugins platforms/qwindows tls/qschannelbackend sqldrivers/qsqlite
            imageformats/qjpeg imageformats/qgif multimedia/windowsmediaplugin)
        list(JOIN kivora_qt_plugins "," kivora_qt_plugins)
        install(CODE "
            execute_process(
                COMMAND \"${Python3_EXECUTABLE}\" \"${PROJECT_SOURCE_DIR}/packaging/windows/deploy.py\"
                    --exe \"\${CMAKE_INSTALL_PREFIX}/kivora.exe\"
                    --sdk \"${KIVORA_WINDOWS_PREFIX}\"
                    --objdump \"${CMAKE_OBJDUMP}\" --strip \"${CMAKE_STRIP}\"
                    --qmlimportscanner \"${KIVORA_QMLIMPORTSCANNER}\"
                    --qml-source \"${PROJECT_SOURCE_DIR}/src\"
                    --runtime-dir \"${kivora_gcc_runtime}\"
                    --runtime-dir \"${kivora_mingw_root}/lib\"
                    --mingw-lib \"${kivora_mingw_root}/lib\"
                    --style Material --style Basic --own-module Kivora
                    --plugins \"${kivora_qt_plugins}\"
                COMMAND_ERROR_IS_FATAL ANY)")
    else()
        install(CODE "
            execute_process(
                COMMAND \"$<TARGET_FILE:Qt6::windeployqt>\"
                    --qmldir \"${PROJECT_SOURCE_DIR}/src\" --no-translations
                    --dir \"\${CMAKE_INSTALL_PREFIX}\"
                    \"\${CMAKE_INSTALL_PREFIX}/kivora.exe\"
                COMMAND_ERROR_IS_FATAL ANY)")
    endif()

    # A per-user installer of our own template (packaging/windows/NSIS.template.in):
    # 64-bit, no administrator, %LOCALAPPDATA%\Programs\Kivora.
    list(PREPEND CMAKE_MODULE_PATH ${PROJECT_SOURCE_DIR}/packaging/windows)
    set(CPACK_GENERATOR NSIS)
    set(CPACK_PACKAGE_FILE_NAME "kivora-${PROJECT_VERSION}-setup")
    set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Kivora)
    set(CPACK_NSIS_PACKAGE_NAME Kivora)
    set(CPACK_NSIS_DISPLAY_NAME "Kivora - كيفورا")
    set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/packaging/windows/kivora.ico)
    set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/packaging/windows/kivora.ico)
    set(CPACK_NSIS_COMPRESSOR lzma)
    # The template is UTF-8 (the Arabic name).
    set(CPACK_NSIS_EXECUTABLE_PRE_ARGUMENTS -INPUTCHARSET UTF8)
elseif(UNIX AND NOT APPLE)
    # The menu entry and its icon in the sizes desktops ask for.
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/kivora.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    foreach(size 16 22 24 32 48 64 128 256 512)
        install(FILES ${PROJECT_SOURCE_DIR}/packaging/icons/hicolor/${size}x${size}/apps/kivora.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    endforeach()
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/kivora.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

    set(CPACK_GENERATOR DEB)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION net)
    # The libraries the program links, with the versions it was built
    # against (dpkg-shlibdeps), and what it loads at run time without
    # linking it: QML modules, GL, audio decoding, fonts, the credential
    # store. The latter list is the one scripts/lib/common.sh installs.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(kivora_common_sh ${PROJECT_SOURCE_DIR}/scripts/lib/common.sh)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${kivora_common_sh})
    file(READ ${kivora_common_sh} kivora_common)
    if(NOT kivora_common MATCHES "KIVORA_RUNTIME_PACKAGES=\\(([^)]*)\\)")
        message(FATAL_ERROR "No KIVORA_RUNTIME_PACKAGES list in ${kivora_common_sh}")
    endif()
    set(kivora_runtime "${CMAKE_MATCH_1}")
    string(REGEX REPLACE "#[^\n]*" "" kivora_runtime "${kivora_runtime}")
    string(REGEX REPLACE "[ \t\r\n]+" ";" kivora_runtime "${kivora_runtime}")
    list(FILTER kivora_runtime EXCLUDE REGEX "^$")
    list(JOIN kivora_runtime ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
endif()

include(CPack)
