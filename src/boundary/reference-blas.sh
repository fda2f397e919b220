#!/bin/sh
# Builds one relocatable object holding private copies of the reference
# BLAS/LAPACK routines that the library re-exports.
#
#   sh reference-blas.sh OUTPUT.o
#
# The members are taken from the static reference archives (libblas.a and
# liblapack.a) and every routine name they define or call is prefixed with
# tavik_reference_, so that the exported wrappers can forward to these
# copies without ever resolving to themselves or to another BLAS that the
# host process has loaded. Their calls to xerbla_ become calls to
# tavik_reference_xerbla_, which the library defines itself. Nothing else
# (calls into the C library) is renamed.
#
# The archives are looked up in the reference folders of the multiarch
# library directory first; TAVIK_BLAS_ARCHIVE and TAVIK_LAPACK_ARCHIVE
# override the search. CC, AR, OBJCOPY, LD and NM name the tools.
set -eu

if [ $# -ne 1 ]; then
  echo "usage: sh reference-blas.sh OUTPUT.o" >&2
  exit 2
fi
output=$1

CC=${CC:-cc}
AR=${AR:-ar}
OBJCOPY=${OBJCOPY:-objcopy}
LD=${LD:-ld}
NM=${NM:-nm}
# R's make passes CC as "gcc -std=..." and the like: the compiler is the
# first word.
cc_word=$(printf '%s\n' "$CC" | awk '{print $1}')

blas_routines="daxpy dcopy ddot dgemm dgemv dger dnrm2 drot dscal dswap dtrmm dtrmv dtrsm idamax lsame"
lapack_routines="dlamch ilaenv iparmq ieeeck"
# Names defined or referenced by those members, beyond the member names.
extra_names="dlamc3 xerbla"

multiarch=$("$cc_word" -print-multiarch 2>/dev/null || true)
if [ -z "$multiarch" ]; then
  multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || true)
fi

find_archive() {  # find_archive NAME SUBDIR
  for dir in "/usr/lib/$multiarch/$2" "/usr/lib/$multiarch" /usr/lib64/"$2" /usr/lib64 \
             /usr/lib/"$2" /usr/lib /usr/local/lib; do
    if [ -f "$dir/$1" ]; then
      printf '%s\n' "$dir/$1"
      return 0
    fi
  done
  return 1
}

blas_archive=${TAVIK_BLAS_ARCHIVE:-$(find_archive libblas.a blas || true)}
lapack_archive=${TAVIK_LAPACK_ARCHIVE:-$(find_archive liblapack.a lapack || true)}
if [ -z "$blas_archive" ] || [ -z "$lapack_archive" ]; then
  echo "reference-blas.sh: the static reference BLAS/LAPACK archives were not found" >&2
  echo "  (install libblas-dev and liblapack-dev, or set TAVIK_BLAS_ARCHIVE and" >&2
  echo "  TAVIK_LAPACK_ARCHIVE)" >&2
  exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tavik-blas.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

extract() {  # extract ARCHIVE MEMBER...
  archive=$1
  shift
  for member in "$@"; do
    if ! (cd "$work" && "$AR" x "$archive" "$member.o"); then
      echo "reference-blas.sh: $archive has no member $member.o" >&2
      exit 1
    fi
  done
}
# shellcheck disable=SC2086
extract "$blas_archive" $blas_routines
# shellcheck disable=SC2086
extract "$lapack_archive" $lapack_routines

for name in $blas_routines $lapack_routines $extra_names; do
  printf '%s_ tavik_reference_%s_\n' "$name" "$name"
done >"$work/names.map"

"$LD" -r -o "$work/combined.o" "$work"/*.o
"$OBJCOPY" --redefine-syms="$work/names.map" "$work/combined.o" "$work/renamed.o"

# The copy must define only renamed routines and call no Fortran routine
# other than the library's own tavik_reference_xerbla_.
"$NM" "$work/renamed.o" >"$work/symbols"
stray=$(awk '
  $2 ~ /^[A-Z]$/ && $2 != "U" && $3 !~ /^tavik_reference_/ { print $3 }
  $1 == "U" && $2 ~ /_$/ && $2 != "tavik_reference_xerbla_" { print $2 }
' "$work/symbols")
if [ -n "$stray" ]; then
  echo "reference-blas.sh: unexpected symbols in the renamed copy:" $stray >&2
  exit 1
fi

mkdir -p "$(dirname "$output")"
cp "$work/renamed.o" "$output.tmp"
mv "$output.tmp" "$output"
