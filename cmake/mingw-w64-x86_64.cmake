# Cross-compiling for 64-bit Windows on Linux with Debian's MinGW-w64 (GCC,
# POSIX threads), against the Qt and libraries that `scripts/windows
# toolchain` builds into KIVORA_WINDOWS_SDK (default
# ~/.cache/kivora/windows-sdk). Qt's host tools (moc, rcc, qmlcachegen, qsb)
# are the build machine's own, from QT_HOST_PATH.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(KIVORA_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KIVORA_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KIVORA_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KIVORA_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${KIVORA_MINGW_TRIPLET}-gcc-ar-posix CACHE FILEPATH "Archiver")
set(CMAKE_RANLIB ${KIVORA_MINGW_TRIPLET}-gcc-ranlib-posix CACHE FILEPATH "Ranlib")
set(CMAKE_OBJDUMP ${KIVORA_MINGW_TRIPLET}-objdump CACHE FILEPATH "Objdump")
set(CMAKE_STRIP ${KIVORA_MINGW_TRIPLET}-strip CACHE FILEPATH "Strip")

# The SDK's place, kept in the cache so that later runs (and try_compile
# projects) find the same one whatever HOME is then.
if(NOT KIVORA_WINDOWS_SDK)
    if(DEFINED ENV{KIVORA_WINDOWS_SDK})
        set(KIVORA_WINDOWS_SDK "$ENV{KIVORA_WINDOWS_SDK}")
    else()
        set(KIVORA_WINDOWS_SDK "$ENV{HOME}/.cache/kivora/windows-sdk")
    endif()
endif()
set(KIVORA_WINDOWS_SDK "${KIVORA_WINDOWS_SDK}" CACHE PATH "Qt and libraries for Windows (scripts/windows toolchain)")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KIVORA_WINDOWS_SDK)
set(KIVORA_WINDOWS_PREFIX "${KIVORA_WINDOWS_SDK}/prefix")

set(CMAKE_FIND_ROOT_PATH "${KIVORA_WINDOWS_PREFIX}" "/usr/${KIVORA_MINGW_TRIPLET}")
list(APPEND CMAKE_PREFIX_PATH "${KIVORA_WINDOWS_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Headers MinGW-w64 ships in lower case, as Windows code spells them
# (Mfidl.h, InitGuid.h): links made by the toolchain script.
if(EXISTS "${KIVORA_WINDOWS_SDK}/mingw-case/include")
    include_directories(SYSTEM "${KIVORA_WINDOWS_SDK}/mingw-case/include")
endif()

# pkg-config (gumbo) reads only the SDK's own .pc files.
set(ENV{PKG_CONFIG_LIBDIR} "${KIVORA_WINDOWS_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# Qt's host tools.
if(NOT QT_HOST_PATH)
    set(QT_HOST_PATH /usr CACHE PATH "Qt's host installation")
endif()
if(NOT QT_HOST_PATH_CMAKE_DIR AND EXISTS /usr/lib/x86_64-linux-gnu/cmake/Qt6)
    set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "Qt's host CMake packages")
endif()
