#!/usr/bin/env bash
# Checks the module file that is built for the target. Usage: moduleFile.sh MODULE READELF
set -euo pipefail
module=$1 readelf=$2

fail() { echo "$module: $*" >&2; exit 1; }

header=$("$readelf" -h "$module")
for wanted in ELF32 'big endian' PowerPC; do
  grep -q "$wanted" <<<"$header" || fail "its header does not say $wanted"
done

# Beyond the operating system's calls it may import only what the compiler itself relies on.
allowed='^(_ZN3nVx.*|mem(cpy|move|set|cmp|chr)|str(len|cpy|str|chr|cmp)|__u?(div|mod|divmod)di[34]'
allowed+='|__cxa_(atexit|finalize|pure_virtual)|__gmon_start__|_ITM_.*)$'
imports=$("$readelf" --dyn-syms --wide "$module" | awk '$7 == "UND" && $8 { sub(/@.*/, "", $8); print $8 }')
grep -q nVx <<<"$imports" || fail "its imports cannot be listed"
if strangers=$(grep -Ev "$allowed" <<<"$imports"); then fail "it imports" $strangers; fi

# One constructor is the compiler's own; the other attaches the module.
"$readelf" -d "$module" | grep -Eq 'INIT_ARRAYSZ\) +8 ' || fail "it has a static object besides the one that starts it"
