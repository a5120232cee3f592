# Runs each command of HACKING.md's benchmark table (the rows that start
# with d88cut or d88info: what comes before the comma) on the sample image,
# in a scratch folder, as a reader would type it. Run with -DROOT=<source
# tree> -DTOOLS=<folder of the programs> -DIMAGE=<image> -DWORK=<scratch>
# [-DSUFFIX=.exe] [-DEMULATOR=<wine>].
cmake_policy(VERSION 3.25)
file(READ ${ROOT}/HACKING.md text)
string(FIND "${text}" "\nrun " start)
if(start EQUAL -1)
  message(FATAL_ERROR "HACKING.md holds no benchmark table")
endif()
string(SUBSTRING "${text}" ${start} -1 text)
string(FIND "${text}" "```" end)
string(SUBSTRING "${text}" 0 ${end} text)
string(REGEX MATCHALL "\n(d88cut|d88info)[^,\n]*," commands "${text}")
if(NOT commands)
  message(FATAL_ERROR "HACKING.md's benchmark table names no command")
endif()
list(REMOVE_DUPLICATES commands)
foreach(command ${commands})
  string(REGEX REPLACE "^\n|,$" "" command "${command}")
  separate_arguments(words UNIX_COMMAND "${command}")
  list(POP_FRONT words tool)
  file(REMOVE_RECURSE ${WORK})
  file(MAKE_DIRECTORY ${WORK})
  execute_process(COMMAND ${EMULATOR} ${TOOLS}/${tool}${SUFFIX} ${words} ${IMAGE}
                  WORKING_DIRECTORY ${WORK} RESULT_VARIABLE status
                  OUTPUT_QUIET ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "'${command} IMAGE' ended with ${status}: ${errors}")
  endif()
  message(STATUS "${command} IMAGE: 0")
endforeach()
