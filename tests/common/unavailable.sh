# shellcheck shell=bash
# For a test script that cannot run here: with CI set, lost coverage fails;
# elsewhere it shows as a skipped test (exit 77, ctest's SKIP_RETURN_CODE).
#   . tests/common/unavailable.sh; unavailable "why"
# in_ci says whether CI is set, as cmake/modules/Unavailable.cmake reads it.
in_ci() { ! [[ ${CI:-} =~ ^(|0|false|no)$ ]]; }
unavailable() {
  if ! in_ci; then
    echo "skipped: $*"
    exit 77
  fi
  echo "CI is set and this cannot run: $*"
  exit 1
}
