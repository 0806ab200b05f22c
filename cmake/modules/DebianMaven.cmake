# Debian's Maven, offline: mvn, Debian's repository folder and its newest
# deploy plugin, found where Debian's packages put them, and a settings file
# that puts Debian's repository in the place of Maven Central.
#
#   cld_debian_maven()
# sets CLD_MAVEN (empty without Maven or the plugin), CLD_MAVEN_WHY (what to
# install, when empty), CLD_MAVEN_SETTINGS and CLD_MAVEN_DEPLOY_PLUGIN
# (group:artifact:version).
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/Tools.cmake)

function(cld_debian_maven)
  cld_tool(mvn mvn)
  set(repository "")
  set(deploy_version "")
  execute_process(COMMAND ${CLD_C_LOCALE} dpkg -L libmaven-deploy-plugin-java
    OUTPUT_VARIABLE deploy_files ERROR_QUIET)
  string(REGEX MATCHALL "[^\n]*/org/apache/maven/plugins/maven-deploy-plugin/[^/\n]+/maven-deploy-plugin-[^/\n]+\\.pom"
    deploy_poms "${deploy_files}")
  foreach(pom IN LISTS deploy_poms)
    string(REGEX REPLACE "^(.*)/org/apache/maven/plugins/maven-deploy-plugin/([^/]+)/.*$" "\\1;\\2" found "${pom}")
    list(GET found 0 folder)
    list(GET found 1 version)
    if(version MATCHES "^[0-9][0-9.]*$" AND version VERSION_GREATER deploy_version)
      set(repository "${folder}")
      set(deploy_version "${version}")
    endif()
  endforeach()
  list(JOIN CLD_MAVEN_PACKAGES " " packages)
  if(mvn AND deploy_version)
    set(CLD_MAVEN "${mvn}" PARENT_SCOPE)
    set(CLD_MAVEN_WHY "" PARENT_SCOPE)
  else()
    set(CLD_MAVEN "" PARENT_SCOPE)
    set(CLD_MAVEN_WHY "no Debian Maven: apt-get install ${packages}" PARENT_SCOPE)
  endif()
  set(CLD_MAVEN_REPOSITORY "${repository}")
  configure_file(${PROJECT_SOURCE_DIR}/packaging/maven/settings.xml.in
    ${PROJECT_BINARY_DIR}/maven-settings.xml @ONLY)
  set(CLD_MAVEN_SETTINGS ${PROJECT_BINARY_DIR}/maven-settings.xml PARENT_SCOPE)
  set(CLD_MAVEN_DEPLOY_PLUGIN org.apache.maven.plugins:maven-deploy-plugin:${deploy_version} PARENT_SCOPE)
endfunction()
