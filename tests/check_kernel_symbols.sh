#!/bin/sh
# Fails unless each object compiled with instruction-set flags of its own (a
# kernel the list gives FLAGS) defines one external symbol: its kernel's
# entry point. Any other symbol it defines with external linkage, weak or
# COMDAT ones above all (an inline function, a template instantiation, an
# inline variable), is code or data the linker may pick for the whole
# program, so that code meant for every CPU would run this object's copy,
# built for instructions that CPU may lack.
# Usage: check_kernel_symbols.sh NM KERNEL... -- OBJECT...
# OBJECT: every object of the kernels' library (or one argument of them all,
# split by ';', as CMake gives a list); KERNEL.cc's is picked by name.
set -eu
nm=$1
shift
kernels=""
while [ "$1" != "--" ]; do kernels="$kernels $1"; shift; done
shift
[ -n "$kernels" ] || { echo "no kernel with flags of its own to check" >&2; exit 1; }

failed=no
for kernel in $kernels; do
  object=""
  for list in "$@"; do
    old_ifs=$IFS IFS=';'
    for each in $list; do
      case $each in */"$kernel".cc.o | */"$kernel".cc.obj) object=$each ;; esac
    done
    IFS=$old_ifs
  done
  [ -n "$object" ] || { echo "no object of the $kernel kernel among: $*" >&2; exit 1; }
  entry="script_parser::line_kernels::$kernel::divideLines(char const*, char const*, char*, char const*)"
  # Defined symbols with external linkage, demangled: "TYPE NAME" a line.
  defined=$("$nm" -g --defined-only -C "$object" | sed -n 's/^[0-9a-fA-F]* *\([A-Za-z]\) \(.*\)$/\1 \2/p')
  # On i386 the compiler gives every object of position-independent code its
  # own copy of a two-instruction thunk (mov (%esp), REG; ret) that loads the
  # program counter: the same bytes whatever the instruction set, so any
  # copy may serve every object.
  # And clang's function-type sanitizer (-fsanitize=function, in the fuzz
  # build's "undefined") describes the types of the functions the object
  # calls: read-only data, the same in every object, never code.
  others=$(printf '%s\n' "$defined" | grep -vxF "T $entry" |
    grep -vxE '[TW] __x86\.get_pc_thunk\.[a-z]+' |
    grep -vxE '[VR] typeinfo (name )?for [^(]*\(.*\)' || true)
  if [ -n "$others" ]; then
    echo "the $kernel kernel's object defines, besides its entry point:" >&2
    printf '%s\n' "$others" | sed 's/^/  /' >&2
    failed=yes
  elif ! printf '%s\n' "$defined" | grep -qxF "T $entry"; then
    echo "the $kernel kernel's object does not define $entry" >&2
    failed=yes
  else
    echo "ok: the $kernel kernel's object defines its entry point alone"
  fi
done
[ "$failed" = no ]
