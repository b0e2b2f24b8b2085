#!/bin/sh
# Fails if vector intrinsics or inline assembly appear anywhere in the tool's
# sources but in the line kernels' own files, which the kernel list names:
# everything else stays portable.
# Usage: check_intrinsics.sh SOURCE_DIR KERNEL_FILE...
set -eu
sources=$1
shift
found=""
for file in $(find "$sources" -name '*.h' -o -name '*.cc' | sort); do
  kernel=no
  for allowed in "$@"; do [ "$file" -ef "$allowed" ] && kernel=yes; done
  [ "$kernel" = yes ] && continue
  if grep -qE '\b_mm(256|512)?_|(imm|emm|xmm|pmm|smm|nmm|avx|avx512[a-z]*)intrin\.h|arm_neon\.h|arm_sve\.h|altivec\.h|riscv_vector\.h|\bv[a-z0-9]+q_[us](8|16|32|64)\b|\basm\b|__asm__' "$file"; then
    found="$found $file"
  fi
done
[ -z "$found" ] || { echo "vector intrinsics or inline assembly outside the kernel files:$found" >&2; exit 1; }
echo "ok: vector intrinsics and inline assembly only in the kernel files"
