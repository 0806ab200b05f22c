# shellcheck shell=bash
# The shell's one reader of the project's two tables: the processor table
# (cmake/archs.table) and the package list (cmake/packages.table), whose heads
# say what their columns hold. Sourced by lab/lib.sh and .ci/run.
#   table_cell ARCH COLUMN  prints a cell of ARCH's row, the column named as
#                           the first row names it; status 3 where the table
#                           has no such arch, 4 where it has no such column
#   table_archs             prints every arch of the table, one a line, in order
#   packages_for KIND...    prints every package whose "for" is one of KIND,
#                           one a line, in order
#   package_of PROGRAM      prints the package that brings PROGRAM, a header or
#                           the Maven plugin (its "looked for"); nothing if none

tables_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../cmake" && pwd)

table_cell() {
  awk -F' *[|] *' -v arch="$1" -v name="$2" '
    /^#/ || NF < 2 { next }
    { sub(/ +$/, "") }
    !column { for (i = 1; i <= NF; i++) if ($i == name) column = i; if (!column) exit 4; next }
    $1 == arch { print $column; found = 1; exit }
    END { if (column && !found) exit 3 }' "$tables_dir/archs.table"
}

table_archs() {
  awk -F' *[|] *' '/^#/ || NF < 2 { next } header++ { print $1 }' "$tables_dir/archs.table"
}

packages_for() {
  awk -F'|' -v kinds=" $* " '/^[a-z0-9]/ {
      gsub(/ /, "", $1); gsub(/ /, "", $2)
      if (index(kinds, " " $2 " ")) print $1
    }' "$tables_dir/packages.table"
}

package_of() {
  awk -F'|' -v what="$1" '/^[a-z0-9]/ {
      n = split($3, looked_for, " ")
      for (i = 1; i <= n; i++) if (looked_for[i] == what) { gsub(/ /, "", $1); print $1; exit }
    }' "$tables_dir/packages.table"
}
