# The JDKs the JVM suites run on. In a native build: the build JDK, every JDK
# installed beside it, any listed in CLD_TEST_JDKS, and the feature releases
# in CLD_FETCH_JDKS that none of those is, which the lab fetches from
# Debian's archive when the build runs. In a cross build: the JDK that the
# processor table names for the host arch, from the lab; none where the table
# gives it none. With CLD_MUSL_JVM: the host arch's musl JVM alone
# (musl-linux-<arch>, the musl workflow). Configure decides from what the
# tree and the machine state; where the lab cannot have a JDK, its tests
# skip with the lab's reason when they run.
#
#   cld_find_test_jdks(VERSION_FILE <file>)
#     registers them; the first one's version and VM name go to <file>.
#   cld_test_jdks(<out>)
#     their names, jdkFEATURE (with a suffix where two share a feature
#     release, -musl for a JVM built for musl), the first one first.
#   cld_test_jdk(<name> FEATURE <out> ANSWER <out>)
#     its feature release and its answer file (cmake/modules/Lab.cmake).
#   cld_first_test_jdk(<name> <answer>)
#     the JDK a suite that runs once runs on: the first registered, which
#     is the build JDK, or in the musl workflow the JVM built for musl.
#   cld_oldest_and_newest_jdk(<names> <oldest> <newest>)
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/ProcessorTable.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/Lab.cmake)

set(CLD_TEST_JDKS "" CACHE STRING "More JDK homes (8 or newer) to run the JVM suites on")
option(CLD_TEST_SIBLING_JDKS "Also run the JVM suites on the JDKs installed beside the build JDK" ON)
# The tree's list of test JDKs, the one the README and docs name
# (docs.jdk-lists checks them). A build folder follows an edit of it: the
# cache keeps CLD_FETCH_JDKS only where a user set it to something else.
set(cld_tree_jdks 8 11 17 21 25 26 27)
set(cld_fetch_jdks_help
  "Feature releases of the JDK to fetch from Debian for the JVM suites where none is installed (empty: fetch none)")
if(NOT DEFINED CACHE{CLD_FETCH_JDKS}
    OR (DEFINED CACHE{_CLD_TREE_JDKS} AND "$CACHE{CLD_FETCH_JDKS}" STREQUAL "$CACHE{_CLD_TREE_JDKS}"))
  set(CLD_FETCH_JDKS "${cld_tree_jdks}" CACHE STRING "${cld_fetch_jdks_help}" FORCE)
else()
  set(CLD_FETCH_JDKS "" CACHE STRING "${cld_fetch_jdks_help}")
endif()
set(_CLD_TREE_JDKS "${cld_tree_jdks}" CACHE INTERNAL "The tree's list of test JDKs at the last configure")
set(CLD_FETCH_JDK_SUITE sid CACHE STRING
  "Debian suite the lab fetches the JDKs of CLD_FETCH_JDKS from")
option(CLD_MUSL_JVM "Run the JVM suites on the host arch's JVM for musl alone, built from Debian's sources" OFF)

function(cld_test_jdks out)
  get_property(names GLOBAL PROPERTY CLD_TEST_JDK_NAMES)
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

function(cld_test_jdk name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "FEATURE;ANSWER" "")
  foreach(field IN ITEMS FEATURE ANSWER)
    if(arg_${field})
      get_property(value GLOBAL PROPERTY CLD_TEST_JDK_${field}_${name})
      set(${arg_${field}} "${value}" PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

# One JDK of the list: its name, unique among those before it, and its answer.
function(_cld_add_test_jdk feature version_file)
  get_property(names GLOBAL PROPERTY CLD_TEST_JDK_NAMES)
  set(name "jdk${feature}")
  if(CLD_MUSL_JVM)
    set(name "jdk${feature}-musl")
  endif()
  set(suffix 2)
  while(name IN_LIST names)
    set(name "jdk${feature}-${suffix}")
    math(EXPR suffix "${suffix} + 1")
  endwhile()
  set(first "")
  if(NOT names)
    set(first VERSION_FILE "${version_file}")
  endif()
  cld_lab_answer(answer ${ARGN} ${first})
  set_property(GLOBAL APPEND PROPERTY CLD_TEST_JDK_NAMES ${name})
  set_property(GLOBAL PROPERTY CLD_TEST_JDK_FEATURE_${name} ${feature})
  set_property(GLOBAL PROPERTY CLD_TEST_JDK_ANSWER_${name} "${answer}")
  list(JOIN ARGN " " from)
  message(STATUS "JVM suites: ${name}, ${from}")
endfunction()

function(cld_find_test_jdks)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "VERSION_FILE" "")
  if(CLD_MUSL_JVM)
    cld_arch_cell(feature ${CLD_HOST_ARCH} musl_jvm)
    _cld_add_test_jdk(${feature} "${arg_VERSION_FILE}" QUESTION jdk musl-linux-${CLD_HOST_ARCH})
    return()
  elseif(CMAKE_CROSSCOMPILING)
    cld_arch_cell(from ${CLD_HOST_ARCH} jdk_from)
    if(from STREQUAL "none")
      message(STATUS "JVM suites: none, the processor table gives ${CLD_HOST_ARCH} no JVM yet")
      return()
    endif()
    cld_arch_cell(feature ${CLD_HOST_ARCH} jdk)
    _cld_add_test_jdk(${feature} "${arg_VERSION_FILE}" QUESTION jdk ${CLD_HOST_ARCH})
    return()
  endif()

  set(candidates "${JAVA_HOME}")
  if(CLD_TEST_SIBLING_JDKS)
    get_filename_component(parent "${JAVA_HOME}" DIRECTORY)
    file(GLOB siblings LIST_DIRECTORIES true "${parent}/*")
    list(SORT siblings)
    list(APPEND candidates ${siblings})
  endif()
  list(APPEND candidates ${CLD_TEST_JDKS})

  set(seen "")
  set(features "")
  foreach(home IN LISTS candidates)
    if(NOT EXISTS "${home}/bin/java")
      continue()
    endif()
    file(REAL_PATH "${home}" real)
    if(real IN_LIST seen)
      continue()
    endif()
    list(APPEND seen "${real}")
    # Its feature release, as its release file says.
    set(feature "")
    if(EXISTS "${real}/release")
      file(STRINGS "${real}/release" version REGEX "^JAVA_VERSION=")
      if(version MATCHES "JAVA_VERSION=\"(1\\.)?([0-9]+)")
        set(feature "${CMAKE_MATCH_2}")
      endif()
    endif()
    if(NOT feature OR feature LESS 8)
      continue()
    endif()
    list(APPEND features ${feature})
    _cld_add_test_jdk(${feature} "${arg_VERSION_FILE}" HOME "${real}")
  endforeach()

  foreach(feature IN LISTS CLD_FETCH_JDKS)
    if(NOT feature IN_LIST features)
      list(APPEND features ${feature})
      _cld_add_test_jdk(${feature} "${arg_VERSION_FILE}" QUESTION jdk ${CLD_BUILD_ARCH} ${feature} ${CLD_FETCH_JDK_SUITE})
    endif()
  endforeach()
endfunction()

function(cld_first_test_jdk name answer)
  get_property(names GLOBAL PROPERTY CLD_TEST_JDK_NAMES)
  list(GET names 0 first)
  get_property(value GLOBAL PROPERTY CLD_TEST_JDK_ANSWER_${first})
  set(${name} ${first} PARENT_SCOPE)
  set(${answer} "${value}" PARENT_SCOPE)
endfunction()

function(cld_oldest_and_newest_jdk names oldest newest)
  set(low "")
  set(high "")
  foreach(name IN LISTS names)
    cld_test_jdk(${name} FEATURE feature)
    if(NOT low OR feature LESS low_feature)
      set(low ${name})
      set(low_feature ${feature})
    endif()
    if(NOT high OR feature GREATER high_feature)
      set(high ${name})
      set(high_feature ${feature})
    endif()
  endforeach()
  set(${oldest} "${low}" PARENT_SCOPE)
  set(${newest} "${high}" PARENT_SCOPE)
endfunction()
