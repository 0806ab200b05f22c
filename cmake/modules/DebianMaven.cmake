# Debian's Maven, offline, from the lab (mvn, Debian's repository folder and
# its newest deploy plugin), and a settings file that puts Debian's
# repository in the place of Maven Central.
#
#   cld_debian_maven()
# sets CLD_MAVEN (empty without Maven or the plugin), CLD_MAVEN_WHY (what to
# install, when empty), CLD_MAVEN_SETTINGS and CLD_MAVEN_DEPLOY_PLUGIN
# (group:artifact:version).
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/Lab.cmake)

function(cld_debian_maven)
  cld_provision(maven maven)
  set(CLD_MAVEN "${maven_MVN}" PARENT_SCOPE)
  set(CLD_MAVEN_WHY "${maven_WHY}" PARENT_SCOPE)
  set(CLD_MAVEN_REPOSITORY "${maven_REPOSITORY}")
  configure_file(${PROJECT_SOURCE_DIR}/packaging/maven/settings.xml.in
    ${PROJECT_BINARY_DIR}/maven-settings.xml @ONLY)
  set(CLD_MAVEN_SETTINGS ${PROJECT_BINARY_DIR}/maven-settings.xml PARENT_SCOPE)
  set(CLD_MAVEN_DEPLOY_PLUGIN "${maven_DEPLOY_PLUGIN}" PARENT_SCOPE)
endfunction()
