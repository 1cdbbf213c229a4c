# The Debian package: "cpack -G DEB" in a build tree makes velmora_VERSION_ARCH.deb from what
# "cmake --install" puts in place (the two programs, the catalogue, the desktop data, man pages and
# completion; no portable marker and no test program), installed under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Velmora")
set(CPACK_PACKAGE_CONTACT "Velmora developers <velmora@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "batch video and audio converter")
set(CPACK_PACKAGE_DESCRIPTION
    "Velmora converts video and audio files, one or hundreds at a time, into MKV, MP4, AVI, WMV, DV, "
    "MPEG, MP3, AAC and other formats, with a profile for each format, trimming, cropping, watermarks "
    "and a preview. velmora is the desktop program; velmora-cli converts, probes and extracts frames "
    "from scripts.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Velmora developers <velmora@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://velmora.example.org/")
# dpkg-shlibdeps finds the libraries the programs link (Qt, the C++ runtime); the media libraries
# and SDL are loaded at run time, which hides them from it, so they are listed by name, with the
# Qt parts the windows need (the SVG icon and picture plugins come with libqt6svg6, the X11
# platform plugin with libqt6gui6).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(velmora_runtime_packages
    libavcodec59 libavformat59 libavutil57 libswscale6 libswresample4 libavfilter8 libavdevice59
    libsdl2-2.0-0
    libqt6core6 libqt6gui6 libqt6widgets6 libqt6svg6)
string(REPLACE ";" ", " CPACK_DEBIAN_PACKAGE_DEPENDS "${velmora_runtime_packages}")

include(CPack)
