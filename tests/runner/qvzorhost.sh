#!/usr/bin/env bash
# Runs qvzorhost as its users do. Usage: qvzorhost.sh BUILD-FOLDER [EMULATOR ...]
set -uo pipefail
here=$(dirname "$0") modules=$1/tests/modules
host=("${@:2}" "$1/qvzorhost")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

# expect EXIT-CODE PATTERN ARGUMENT...: the pattern is looked for in the output of a success, or in the one line that
# a failure must write to the standard error.
expect() {
  local code=$1 pattern=$2 stream=out
  "${host[@]}" "${@:3}" >"$scratch/out" 2>"$scratch/err"
  local got=$?
  ((code == 0)) || stream=err
  if ((got != code || $(wc -l <"$scratch/err") != code)) || ! grep -Eq -- "$pattern" "$scratch/$stream"; then
    echo "qvzorhost ${*:3}: expected $code and '$pattern', got $got and:"
    cat "$scratch/out" "$scratch/err"
    ((++failures))
  fi
}

sed '16s/ f0 / g0 /' "$here/twoBuses.lspci" >"$scratch/broken.lspci"

expect 0 '^Usage: qvzorhost' --help
expect 0 'PCI:abcd:0001:28-10-00-00' --pci "$here/twoBuses.lspci" --tree
expect 0 'instance stops after 0 calls' --seed 5 --root "$scratch" "$modules/counterModule.out"
expect 1 'unknown option --frob' --frob
expect 1 '--seed takes a number' --seed 12x
expect 1 '--root needs a value' --root
expect 1 'absent: no such folder' --root "$scratch/absent"
expect 1 'broken.lspci:16: a byte must be' --pci "$scratch/broken.lspci"
expect 1 'absent.out: cannot open' "$scratch/absent.out"
expect 1 'broken.lspci: not a module' "$scratch/broken.lspci"
expect 1 'abortingModule.out: the module failed to start' "$modules/abortingModule.out"
expect 1 'left after the unload: a mutex' "$modules/leakingModule.out"

exit $((failures > 0))
