# shellcheck shell=bash
# The shell block a doc marks for a test: the ```sh block after the line
# "<!-- tested: NAME -->", each command on one line (a line ending in a
# backslash joined with the next), as a reader would paste it.
#   . tests/common/doc_block.sh; doc_block DOC NAME
doc_block() {
  awk -v mark="<!-- tested: $2 -->" '$0 == mark { found = 1; next }
    found && /^```sh/ { inside = 1; next } inside && /^```/ { exit } inside' "$1" |
    sed -e ':join' -e '/\\$/N; s/\\\n */ /; t join'
}
