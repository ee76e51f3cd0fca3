#!/usr/bin/env bash
# Checks a built Debian package: named by Debian's convention, dependencies read off the
# binary, holding the program and its manual page and nothing else, and the program, once
# unpacked into a scratch root, answering the sample in examples/.
# Usage: tools/check_package.sh PACKAGE.deb
set -euo pipefail

if (($# != 1)); then
  echo "usage: $0 PACKAGE.deb" >&2
  exit 2
fi
deb=$1
examples=$(cd "$(dirname "$0")/../examples" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "check_package: $deb: $*" >&2
  exit 1
}

dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"

package=$(dpkg-deb --field "$deb" Package)
version=$(dpkg-deb --field "$deb" Version)
architecture=$(dpkg-deb --field "$deb" Architecture)
[[ $(basename "$deb") == "${package}_${version}_${architecture}.deb" ]] ||
  fail "the file name is not ${package}_${version}_${architecture}.deb"
# Read off the binary by dpkg-shlibdeps: the program links to the C library alone.
depends=$(dpkg-deb --field "$deb" Depends)
[[ $depends == libc6\ \(\>=\ *\) ]] || fail "Depends is '$depends', not libc6 (>= version)"

# Only the program and its page: no tests, benchmark, tools or fuzz target.
files=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
expected=$'./usr/bin/stable_stretch\n./usr/share/man/man1/stable_stretch.1.gz'
[[ $files == "$expected" ]] || fail $'holds\n'"$files"$'\ninstead of\n'"$expected"

dpkg-deb --extract "$deb" "$scratch/root"
mkdir "$scratch/run"
cp "$examples/e.in" "$scratch/run/"
(cd "$scratch/run" && "$scratch/root/usr/bin/stable_stretch") || fail "the program failed"
printf '2 3\n2 5\n' | cmp - "$scratch/run/e.out" || fail "wrong e.out for examples/e.in"

page=$(man --pager=cat -l "$scratch/root/usr/share/man/man1/stable_stretch.1.gz")
[[ $page == *"EXIT STATUS"* ]] || fail "man -l does not show the manual page"

echo "check_package: $deb: contents, dependencies, sample run and manual page are right"
