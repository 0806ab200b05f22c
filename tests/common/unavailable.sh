# shellcheck shell=bash
# For a test script that cannot run here: it prints the skip line every
# test of the tree says it with, and ends well. Who runs it decides what a
# skip is worth: ctest shows it as skipped, and with CI set the test fails
# (tests/common/run_script.cmake); .ci/run fails a suite that printed it.
#   . tests/common/unavailable.sh; unavailable "why"
# skip_line says it and goes on, for a script that runs more than one thing.
skip_line() { echo "skipped: $*"; }
unavailable() {
  skip_line "$@"
  exit 0
}
