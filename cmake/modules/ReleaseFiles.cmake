# The release's file names, stated once: CPack names its packages with
# them, and the release script and the tests find the files by them.
#
#   cld_release_files(<prefix> VERSION <version> [ARCH <arch>])
# sets <prefix>_ALL_JAR and <prefix>_MAVEN_ZIP and, with ARCH,
# <prefix>_ARCHIVE_NAME (the .tar.gz's name without its ending, as
# CPACK_PACKAGE_FILE_NAME takes it), <prefix>_ARCHIVE, <prefix>_DEB and
# <prefix>_CLASSIFIER (the archive's in the Maven set).
include_guard(GLOBAL)

function(cld_release_files prefix)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "VERSION;ARCH" "")
  set(${prefix}_ALL_JAR classloaderdump-${arg_VERSION}-all.jar PARENT_SCOPE)
  set(${prefix}_MAVEN_ZIP classloaderdump-${arg_VERSION}-maven.zip PARENT_SCOPE)
  if(arg_ARCH)
    set(classifier linux-${arg_ARCH})
    set(${prefix}_CLASSIFIER ${classifier} PARENT_SCOPE)
    set(${prefix}_ARCHIVE_NAME classloaderdump-${arg_VERSION}-${classifier} PARENT_SCOPE)
    set(${prefix}_ARCHIVE classloaderdump-${arg_VERSION}-${classifier}.tar.gz PARENT_SCOPE)
    set(${prefix}_DEB classloaderdump_${arg_VERSION}_${arg_ARCH}.deb PARENT_SCOPE)
  endif()
endfunction()
