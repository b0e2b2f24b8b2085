#!/bin/sh
# Fails if vector intrinsics appear outside the line kernels' own files
# (line_kernel_sse2.cc, line_kernel_avx2.cc, line_kernel_neon.cc): everything else stays portable.
# Usage: check_intrinsics.sh SOURCE_DIR
set -eu
found=$(grep -lE '\b_mm(256|512)?_|immintrin\.h|emmintrin\.h|arm_neon\.h|\bv[a-z0-9]+q_[us](8|16|32|64)\b' "$1"/*.h "$1"/*.cc |
        grep -vE '/line_kernel_(sse2|avx2|neon)\.cc$' || true)
[ -z "$found" ] || { echo "vector intrinsics outside the kernel files:" >&2; echo "$found" >&2; exit 1; }
