#!/usr/bin/env bash
# Debian's Maven, offline: mvn, the repository folder Debian's Java packages
# fill, and the newest deploy plugin there, found where Debian's packages put
# them.
#   maven.sh
# Gives MVN, REPOSITORY and DEPLOY_PLUGIN. Run by provision.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../lib.sh
source "$(dirname "$0")/../lib.sh"
[ $# -eq 0 ] || wrong "usage: provision maven"
what="Debian's Maven"
need "$what" mvn
repository=""
deploy=""
while IFS= read -r pom; do
  [[ "$pom" =~ ^(.*)/org/apache/maven/plugins/maven-deploy-plugin/([0-9][0-9.]*)/maven-deploy-plugin-[^/]*\.pom$ ]] || continue
  if [ -z "$deploy" ] || dpkg --compare-versions "${BASH_REMATCH[2]}" gt "$deploy"; then
    repository=${BASH_REMATCH[1]}
    deploy=${BASH_REMATCH[2]}
  fi
done < <(dpkg -L libmaven-deploy-plugin-java 2>/dev/null)
[ -n "$deploy" ] || unavailable "$what: no deploy plugin: apt-get install $(package_of maven-deploy-plugin)"
answer MVN "$(command -v mvn)"
answer REPOSITORY "$repository"
answer DEPLOY_PLUGIN "org.apache.maven.plugins:maven-deploy-plugin:$deploy"
