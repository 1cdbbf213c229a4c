# What makes the two programs at home on a Linux desktop besides the programs themselves: man pages
# made from their own --help, bash completion, and the AppStream description of the window program
# (the desktop entry and the icon are installed with it, in app/).
include(GNUInstallDirs)

# The man pages come from the programs' --help and --version at build time, so they cannot drift
# from what the programs say; data/man/ holds what the help leaves out (files, exit status).
option(VELMORA_MAN_PAGES "Make and install the man pages (needs help2man)" ON)
if(VELMORA_MAN_PAGES)
  find_program(HELP2MAN help2man)
  if(NOT HELP2MAN)
    message(FATAL_ERROR "help2man not found: run scripts/install-deps.sh, or configure with -DVELMORA_MAN_PAGES=OFF")
  endif()
  set(velmora_summary "batch video and audio converter")
  set(velmora-cli_summary "batch video and audio converter, command-line front end")
  set(man_pages)
  foreach(program velmora velmora-cli)
    set(page ${CMAKE_BINARY_DIR}/man/${program}.1.gz)
    add_custom_command(
      OUTPUT ${page}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${CMAKE_COMMAND} -E env HELP2MAN=${HELP2MAN} ${PROJECT_SOURCE_DIR}/cmake/make-man-page.sh
              $<TARGET_FILE:${program}> ${PROJECT_SOURCE_DIR}/data/man/${program}.h2m "${${program}_summary}" ${page}
      DEPENDS ${program} ${PROJECT_SOURCE_DIR}/data/man/${program}.h2m ${PROJECT_SOURCE_DIR}/cmake/make-man-page.sh
      COMMENT "Making the man page ${program}(1) from its --help"
      VERBATIM)
    list(APPEND man_pages ${page})
  endforeach()
  add_custom_target(man_pages ALL DEPENDS ${man_pages})
  install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# Completion files are named after their commands: bash-completion loads each on first use.
install(FILES ${PROJECT_SOURCE_DIR}/data/bash-completion/velmora ${PROJECT_SOURCE_DIR}/data/bash-completion/velmora-cli
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

# The AppStream file takes the release from the project's VERSION; the website publishes
# docs/screenshots/ under this address.
set(VELMORA_SCREENSHOT_URL "https://velmora.example.org/screenshots")
set(VELMORA_METAINFO ${CMAKE_BINARY_DIR}/data/org.example.velmora.metainfo.xml)
configure_file(${PROJECT_SOURCE_DIR}/data/org.example.velmora.metainfo.xml.in ${VELMORA_METAINFO} @ONLY)
install(FILES ${VELMORA_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
