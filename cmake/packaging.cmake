# What `cmake --install` puts where, the checks of the
# manual pages, and the release archives (CPack).
include(GNUInstallDirs)


if(MINGW)
  # The symbols only matter to a debugger; without them the executables
  # shrink to a third.
  foreach(tool d88cut d88info d88merge)
    target_link_options(${tool} PRIVATE $<$<CONFIG:Release,MinSizeRel>:-s>)
  endforeach()
endif()

set(D88CUT_DOCS ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/README.ja.md
                ${PROJECT_SOURCE_DIR}/LICENSE)
# The manual pages are written by hand; the version in their title line is
# set from project(VERSION) here, so a release changes it in one place.
set(D88CUT_MANUALS)
foreach(page d88cut.1 d88info.1 d88merge.1)
  set(source ${PROJECT_SOURCE_DIR}/man/${page})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(READ ${source} text)
  string(REGEX REPLACE "\"d88cut [0-9.]+\"" "\"d88cut ${PROJECT_VERSION}\"" text "${text}")
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/man/${page} CONTENT "${text}")
  list(APPEND D88CUT_MANUALS ${CMAKE_BINARY_DIR}/man/${page})
endforeach()

# The page d88cut.html, built by the web preset into its own tree first,
# ships beside the programs.
option(D88CUT_WEB_PAGE "Build the web preset's d88cut.html and install it with the programs" OFF)
if(D88CUT_WEB_PAGE)
  set(D88CUT_WEB_PAGE_FILE ${PROJECT_SOURCE_DIR}/build/web/d88cut.html)
  add_custom_target(web_page ALL
    COMMAND ${CMAKE_COMMAND} --preset web
    COMMAND ${CMAKE_COMMAND} --build --preset web
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    BYPRODUCTS ${D88CUT_WEB_PAGE_FILE}
    COMMENT "Building d88cut.html with the web preset")
endif()

if(WIN32)
  # A Windows archive is unpacked into a folder and used from there: the
  # programs and their texts side by side, the texts as Notepad opens them.
  set(windows_docs)
  # The archive's READMEs are for its users, in plain text for Notepad.
  foreach(pair "doc/README-windows.txt;README.txt" "doc/README-windows.ja.txt;README.ja.txt"
               "LICENSE;LICENSE.txt")
    list(GET pair 0 source)
    list(GET pair 1 target)
    add_custom_command(
      OUTPUT ${CMAKE_BINARY_DIR}/doc/${target}
      COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/${source}
              -DOUTPUT=${CMAKE_BINARY_DIR}/doc/${target} -P
              ${CMAKE_CURRENT_LIST_DIR}/windows_text.cmake
      DEPENDS ${PROJECT_SOURCE_DIR}/${source} ${CMAKE_CURRENT_LIST_DIR}/windows_text.cmake
      COMMENT "Writing ${target} for Windows")
    list(APPEND windows_docs ${CMAKE_BINARY_DIR}/doc/${target})
  endforeach()
  add_custom_target(windows_docs ALL DEPENDS ${windows_docs})
  install(TARGETS d88cut d88info d88merge RUNTIME DESTINATION .)
  install(FILES ${windows_docs} DESTINATION .)
  if(D88CUT_WEB_PAGE)
    install(FILES ${D88CUT_WEB_PAGE_FILE} DESTINATION .)
  endif()
else()
  install(TARGETS d88cut d88info d88merge RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${D88CUT_MANUALS} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${D88CUT_DOCS} DESTINATION ${CMAKE_INSTALL_DOCDIR})
  if(D88CUT_WEB_PAGE)
    install(FILES ${D88CUT_WEB_PAGE_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/d88cut)
  endif()
endif()

if(D88CUT_TESTS)
  find_program(D88CUT_GROFF groff)
  if(D88CUT_GROFF)
    # groff reports a doubtful request or macro as a warning and still exits
    # with 0: any output at all fails the test.
    foreach(page ${D88CUT_MANUALS})
      get_filename_component(name ${page} NAME)
      add_test(NAME manual_page.${name} COMMAND ${D88CUT_GROFF} -man -Tutf8 -ww -z ${page})
      set_tests_properties(manual_page.${name} PROPERTIES FAIL_REGULAR_EXPRESSION ".")
    endforeach()
  endif()
endif()

set(CPACK_PACKAGE_NAME d88cut)
set(CPACK_PACKAGE_VENDOR "the d88cut developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Cuts the files of a four-disk set out of D88 floppy images")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
if(WIN32)
  # CPack names only MSVC builds win64 on its own.
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_SYSTEM_NAME win64)
  else()
    set(CPACK_SYSTEM_NAME win32)
  endif()
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_SYSTEM_NAME ${CMAKE_SYSTEM_NAME})
  set(CPACK_GENERATOR TGZ)
endif()
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build/" "/cut/")
include(CPack)
