cmake_minimum_required(VERSION 3.25)
# Makes the release a second time and compares every artifact, byte for
# byte, with the first: from a copy of the source in another folder, later,
# under another umask, time zone and number of build jobs, with the first
# release's SOURCE_DATE_EPOCH. Where they differ it shows where: diffoscope's
# report where it is installed, else the listings of the members.
#   -DSOURCE_DIR -DFIRST=<first release's build folder> -DSCRATCH -DARCHS
#   -DJAVA_HOME -DVERSION -DMAVEN -DFAKETIME -DFAKEROOT -DDIFFOSCOPE
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}/source")
execute_process(COMMAND git -C "${SOURCE_DIR}" ls-files --cached --others --exclude-standard
  OUTPUT_VARIABLE tracked RESULT_VARIABLE status ERROR_QUIET)
if(status EQUAL 0)
  string(REPLACE "\n" ";" files "${tracked}")
  foreach(file IN LISTS files)
    if(file AND EXISTS "${SOURCE_DIR}/${file}")
      get_filename_component(folder "${SCRATCH}/source/${file}" DIRECTORY)
      file(COPY "${SOURCE_DIR}/${file}" DESTINATION "${folder}")
    endif()
  endforeach()
else()
  file(COPY "${SOURCE_DIR}/" DESTINATION "${SCRATCH}/source" PATTERN build EXCLUDE)
endif()

file(READ "${FIRST}/source-date-epoch.txt" epoch)
string(STRIP "${epoch}" epoch)
execute_process(COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${epoch} TZ=Pacific/Auckland
    sh -c "umask 077 && exec \"$0\" \"$@\"" ${CMAKE_COMMAND}
    -DSOURCE_DIR=${SCRATCH}/source -DBINARY_DIR=${SCRATCH}/build -DARCHS=${ARCHS}
    -DJAVA_HOME=${JAVA_HOME} -DVERSION=${VERSION} "-DMAVEN=${MAVEN}" "-DFAKETIME=${FAKETIME}" -DFAKEROOT=${FAKEROOT} -DJOBS=1
    -DMAVEN_SETTINGS=${MAVEN_SETTINGS} -DMAVEN_DEPLOY_PLUGIN=${MAVEN_DEPLOY_PLUGIN}
    -P ${SCRATCH}/source/cmake/scripts/RunRelease.cmake
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the second release failed:\n${output}")
endif()

set(first "${FIRST}/artifacts")
set(second "${SCRATCH}/build/artifacts")
file(GLOB_RECURSE first_files LIST_DIRECTORIES false RELATIVE "${first}" "${first}/*")
file(GLOB_RECURSE second_files LIST_DIRECTORIES false RELATIVE "${second}" "${second}/*")
list(SORT first_files)
list(SORT second_files)
set(problems "")
if(NOT first_files STREQUAL second_files)
  string(APPEND problems "the releases hold different files:\n  ${first_files}\n  ${second_files}\n")
endif()
set(same 0)
foreach(file IN LISTS first_files)
  if(NOT EXISTS "${second}/${file}")
    continue()
  endif()
  file(SHA256 "${first}/${file}" a)
  file(SHA256 "${second}/${file}" b)
  if(a STREQUAL b)
    math(EXPR same "${same} + 1")
    continue()
  endif()
  string(APPEND problems "${file} differs\n")
  if(DIFFOSCOPE)
    execute_process(COMMAND "${DIFFOSCOPE}" --text - "${first}/${file}" "${second}/${file}"
      OUTPUT_VARIABLE report ERROR_QUIET)
  elseif(file MATCHES "\\.deb$")
    execute_process(COMMAND dpkg-deb --contents "${first}/${file}" OUTPUT_VARIABLE a)
    execute_process(COMMAND dpkg-deb --contents "${second}/${file}" OUTPUT_VARIABLE b)
    set(report "--- first\n${a}--- second\n${b}")
  else()
    execute_process(COMMAND ${CMAKE_COMMAND} -E tar tvf "${first}/${file}" OUTPUT_VARIABLE a ERROR_QUIET)
    execute_process(COMMAND ${CMAKE_COMMAND} -E tar tvf "${second}/${file}" OUTPUT_VARIABLE b ERROR_QUIET)
    set(report "--- first\n${a}--- second\n${b}")
  endif()
  string(SUBSTRING "${report}" 0 6000 report)
  string(APPEND problems "${report}\n")
endforeach()
if(problems)
  message(FATAL_ERROR "the release is not reproducible:\n${problems}")
endif()
file(READ "${first}/SHA256SUMS" sums)
message(STATUS "${same} files identical in both releases; SHA256SUMS:\n${sums}")
