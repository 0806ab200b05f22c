# shellcheck shell=bash
# The shell's way to the commands a doc marks for a test, read by the one
# reader of them (tests/docs/doc_block.cmake): the ```sh block after
# "<!-- tested: NAME -->", each command on one line, as a reader would
# paste it.
#   . tests/common/doc_block.sh; doc_block DOC NAME
doc_block() {
  cmake -DDOC="$1" -DNAME="$2" -P "$(dirname "${BASH_SOURCE[0]}")/../docs/doc_block.cmake"
}
