# Holds the product's layers to their order: platform <- d88 <- cutter <-
# d88cut, d88info and d88merge <- main.cpp and the page's entry (web/). A file may
# include headers of its own folder and of the layers below it, never of one
# above or beside it (d88cut, d88info and d88merge know nothing of each other), and
# never test support. Units (a header and its .cpp) must not include one
# another in a circle. System
# headers (<unistd.h>, <sys/stat.h>, <windows.h>, ...: any C or system
# header, which is one ending in .h at the top or in sys/ and the like) are
# included in platform/ alone, where a .cpp is all of one system or of none:
# none holds #ifdef _WIN32 or the like.
#
#   cmake -DROOT=<source dir> -P check_layers.cmake
#   cmake -DSELF_TEST=ON -DWORK=<scratch dir> -P check_layers.cmake
#
# The self-test builds a small tree with a d88 file that includes a cutter
# header, an include circle, a system header outside platform/ and a
# platform/ file with a Windows half, and fails unless each is found and
# nothing else is.
cmake_minimum_required(VERSION 3.25)

set(layers platform d88 cutter d88cut d88info d88merge)

# d88cut, d88info and d88merge share a rank: none may include another.
function(layer_rank folder out)
  list(FIND layers "${folder}" rank)
  if(folder STREQUAL "d88info" OR folder STREQUAL "d88merge")
    set(rank 3)
  endif()
  set(${out} ${rank} PARENT_SCOPE)
endfunction()

# The unit a file belongs to: its path without the extension.
function(unit_of file out)
  string(REGEX REPLACE "\\.(h|cpp)$" "" unit "${file}")
  set(${out} "${unit}" PARENT_SCOPE)
endfunction()

# Depth-first search from `unit`; sets `cycle` in the caller's scope to the
# circle found, if any.
function(visit unit path)
  list(FIND path "${unit}" seen)
  if(NOT seen EQUAL -1)
    list(SUBLIST path ${seen} -1 circle)
    list(APPEND circle "${unit}")
    string(REPLACE ";" " -> " circle "${circle}")
    set(cycle "${circle}" PARENT_SCOPE)
    return()
  endif()
  list(FIND done "${unit}" finished)
  if(NOT finished EQUAL -1)
    return()
  endif()
  list(APPEND path "${unit}")
  string(MAKE_C_IDENTIFIER "${unit}" key)
  foreach(next IN LISTS edges_${key})
    visit("${next}" "${path}")
    if(cycle)
      set(cycle "${cycle}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  list(APPEND done "${unit}")
  set(done "${done}" PARENT_SCOPE)
endfunction()

# A header of the C library or of a system, as opposed to one of C++ or of a
# library in a folder of its own (<nlohmann/json.hpp>).
set(system_header "^(sys|linux|asm|asm-generic|arpa|net|netinet|mach)/|^[^/]+\\.h$")
# A conditional on whether the system is Windows.
set(windows_half "^[ \t]*#[ \t]*(ifn?def[ \t]+_WIN(32|64)|(el)?if[ \t]+.*_WIN(32|64))")

# Problems with the system headers and halves of `file` under `root`,
# appended to `found` in the caller's scope.
function(check_system root file)
  set(here)
  if(NOT file MATCHES "^platform/")
    file(STRINGS "${root}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*<")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[^<]*<([^>]+)>.*$" "\\1" header "${line}")
      if(header MATCHES "${system_header}")
        list(APPEND here "${file} includes <${header}>: system headers only in platform/")
      endif()
    endforeach()
  elseif(file MATCHES "\\.cpp$")
    file(STRINGS "${root}/${file}" halves REGEX "${windows_half}")
    if(halves)
      list(APPEND here "${file} has a Windows half: a file of its own for each system")
    endif()
  endif()
  set(found ${found} ${here} PARENT_SCOPE)
endfunction()

# Checks the tree at `root`; sets `problems` in the caller's scope.
function(check_tree root)
  set(found)
  file(GLOB_RECURSE files RELATIVE "${root}"
       "${root}/platform/*.h" "${root}/platform/*.cpp" "${root}/d88/*.h" "${root}/d88/*.cpp"
       "${root}/cutter/*.h" "${root}/cutter/*.cpp" "${root}/d88cut/*.h" "${root}/d88cut/*.cpp"
       "${root}/d88info/*.h" "${root}/d88info/*.cpp" "${root}/d88merge/*.h" "${root}/d88merge/*.cpp"
       "${root}/web/*.h" "${root}/web/*.cpp")
  if(EXISTS "${root}/main.cpp")
    list(APPEND files main.cpp)
  endif()
  set(units)
  foreach(file IN LISTS files)
    # The page's entry (web/) stands where main.cpp does.
    if(file STREQUAL "main.cpp" OR file MATCHES "^web/")
      set(rank 4)
    else()
      string(REGEX MATCH "^[^/]+" folder "${file}")
      layer_rank("${folder}" rank)
    endif()
    check_system("${root}" "${file}")
    unit_of("${file}" unit)
    list(APPEND units "${unit}")
    string(MAKE_C_IDENTIFIER "${unit}" key)
    file(STRINGS "${root}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*$" "\\1" header "${line}")
      string(REGEX MATCH "^[^/]+" target "${header}")
      if(target STREQUAL "testsupport")
        list(APPEND found "${file} includes ${header}: test support does not ship")
        continue()
      endif()
      layer_rank("${target}" target_rank)
      if(target_rank EQUAL -1)
        continue()
      endif()
      if(target_rank GREATER rank)
        list(APPEND found "${file} includes ${header}, a header of a higher layer")
      elseif(target_rank EQUAL rank AND NOT file MATCHES "^${target}/")
        list(APPEND found "${file} includes ${header}, a header of a layer beside its own")
      endif()
      unit_of("${header}" next)
      if(NOT next STREQUAL unit)
        list(APPEND edges_${key} "${next}")
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES units)
  set(done)
  foreach(unit IN LISTS units)
    set(cycle)
    visit("${unit}" "")
    if(cycle)
      list(APPEND found "include circle: ${cycle}")
      break()
    endif()
  endforeach()
  set(problems "${found}" PARENT_SCOPE)
endfunction()

if(SELF_TEST)
  set(tree "${WORK}/layer-check-self-test")
  file(REMOVE_RECURSE "${tree}")
  file(WRITE "${tree}/d88/reader.cpp" "#include \"d88/reader.h\"\n#include \"cutter/plan.h\"\n")
  file(WRITE "${tree}/d88/reader.h" "#pragma once\n#include \"d88/format.h\"\n")
  file(WRITE "${tree}/d88/format.h" "#pragma once\n#include \"d88/reader.h\"\n")
  file(WRITE "${tree}/cutter/plan.h" "#pragma once\n#include \"platform/console.h\"\n")
  file(WRITE "${tree}/platform/console.h" "#pragma once\n")
  file(WRITE "${tree}/d88info/report.cpp" "#include \"d88cut/closing.h\"\n")
  file(WRITE "${tree}/d88cut/closing.h" "#pragma once\n#include \"cutter/plan.h\"\n")
  # System headers outside platform/, and one that is only a C++ header.
  file(WRITE "${tree}/cutter/plan.cpp" "#include \"cutter/plan.h\"\n#include <cstdio>\n"
       "#ifndef _WIN32\n#  include <sys/stat.h>\n#endif\n")
  file(WRITE "${tree}/d88cut/texts.cpp" "#include <windows.h>\n#include <nlohmann/json.hpp>\n")
  # A platform/ file with a Windows half, and one for each system.
  file(WRITE "${tree}/platform/console.cpp" "#include \"platform/console.h\"\n"
       "#if defined(_WIN32)\nint a;\n#endif\n")
  file(WRITE "${tree}/platform/console_posix.cpp" "#include <unistd.h>\n#include <sys/stat.h>\n")
  file(WRITE "${tree}/platform/console.h" "#pragma once\n#ifdef _WIN32\n#include <windows.h>\n#endif\n")
  check_tree("${tree}")
  file(REMOVE_RECURSE "${tree}")
  set(expected
    "d88/reader.cpp includes cutter/plan.h, a header of a higher layer"
    "d88info/report.cpp includes d88cut/closing.h, a header of a layer beside its own"
    "cutter/plan.cpp includes <sys/stat.h>: system headers only in platform/"
    "d88cut/texts.cpp includes <windows.h>: system headers only in platform/"
    "platform/console.cpp has a Windows half: a file of its own for each system")
  set(missed)
  foreach(problem IN LISTS expected)
    list(FIND problems "${problem}" at)
    if(at EQUAL -1)
      list(APPEND missed "${problem}")
    endif()
    list(REMOVE_ITEM problems "${problem}")
  endforeach()
  set(circles ${problems})
  list(FILTER circles INCLUDE REGEX "^include circle: ")
  if(NOT circles)
    list(APPEND missed "an include circle")
  endif()
  list(FILTER problems EXCLUDE REGEX "^include circle: ")
  if(missed OR problems)
    message(FATAL_ERROR "the layer check missed a fault it was made to find (${missed}) "
                        "or found one that is none (${problems})")
  endif()
  message(STATUS "the layer check finds includes of higher layers and beside, an include "
                 "circle, system headers outside platform/ and Windows halves in it")
  return()
endif()

check_tree("${ROOT}")
if(problems)
  string(REPLACE ";" "\n  " problems "${problems}")
  message(FATAL_ERROR "layering:\n  ${problems}")
endif()
message(STATUS "every file includes only its own layer and those below; no include circle")
