#!/usr/bin/env bash
# Checks a built Debian package: named by Debian's convention, dependencies read off the
# binary, holding the program, its manual page and its documents and nothing else, the
# program hardened as Debian builds (PIE, full RELRO, BIND_NOW, stack protector, fortified
# calls), the copyright file carrying LICENSE, and the program, once unpacked into a scratch
# root, answering the sample in examples/ as the packaged answers say.
# Usage: tools/check_package.sh PACKAGE.deb
set -euo pipefail

if (($# != 1)); then
  echo "usage: $0 PACKAGE.deb" >&2
  exit 2
fi
deb=$1
source=$(cd "$(dirname "$0")/.." && pwd)
examples=$source/examples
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
# Read off the binary by dpkg-shlibdeps: the program links to the C and C++ runtimes alone.
depends=$(dpkg-deb --field "$deb" Depends)
[[ $depends =~ ^libc6\ \(\>=\ [^\)]+\)(,\ libstdc\+\+6\ \(\>=\ [^\)]+\))?$ ]] ||
  fail "Depends is '$depends', not libc6 (>= version) and at most libstdc++6 (>= version)"
maintainer=$(dpkg-deb --field "$deb" Maintainer)
[[ $maintainer =~ ^[^\<\>]+\ \<[^@\ ]+@[^@\ ]+\>$ ]] ||
  fail "Maintainer '$maintainer' is not 'Name <address>'"

# The program, its page and its documents: no tests, benchmark, tools or fuzz target.
files=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
doc=./usr/share/doc/stable-stretch
expected=$(printf '%s\n' ./usr/bin/stable_stretch "$doc/changelog.Debian.gz" "$doc/copyright" \
  "$doc/examples/e.in" "$doc/examples/e.out" ./usr/share/lintian/overrides/stable-stretch \
  ./usr/share/man/man1/stable_stretch.1.gz | sort)
[[ $files == "$expected" ]] || fail $'holds\n'"$files"$'\ninstead of\n'"$expected"

dpkg-deb --extract "$deb" "$scratch/root"
root=$scratch/root
program=$root/usr/bin/stable_stretch

# Hardened as Debian's own builds: a position-independent executable, its relocations
# read-only after start-up and resolved at once, with the stack protector and fortified calls.
[[ $(readelf --file-header "$program") =~ Type:\ +DYN ]] || fail "the program is not PIE"
dynamic=$(readelf --dynamic "$program")
[[ $dynamic =~ FLAGS_1\)\ +Flags:.*PIE ]] || fail "the program is not PIE"
[[ $dynamic =~ FLAGS\)\ +BIND_NOW ]] || fail "the program is not linked with BIND_NOW"
readelf --program-headers "$program" | grep -q GNU_RELRO || fail "the program has no RELRO"
symbols=$(readelf --dyn-syms --wide "$program")
[[ $symbols == *__stack_chk_fail* ]] || fail "the program has no stack protector"
[[ $symbols =~ __[a-z]+_chk ]] || fail "the program calls no fortified function"
if command -v hardening-check >/dev/null; then
  # This Debian release's build flags turn on neither control-flow protection nor
  # stack-clash protection, so those two are not asked for.
  hardening-check --nocfprotection --quiet "$program" || fail "hardening-check refuses the program"
fi

# The copyright file: Debian's machine-readable format, under the licence in LICENSE.
copyright=$root/usr/share/doc/stable-stretch/copyright
head -n 1 "$copyright" | grep -qx \
  'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "copyright is not in the machine-readable format"
grep -qx 'License: Expat' "$copyright" || fail "copyright names no Expat (MIT) licence"
# The licence text once its indentation and " ." lines are undone: LICENSE after its
# title and copyright line.
diff <(sed -n '/^License:/,$p' "$copyright" | tail -n +2 | sed 's/^ //; s/^\.$//') \
  <(tail -n +5 "$source/LICENSE") || fail "copyright does not carry LICENSE's text"
zcat "$root/usr/share/doc/stable-stretch/changelog.Debian.gz" | head -n 1 |
  grep -q "^stable-stretch ($version) " || fail "changelog.Debian.gz does not start at $version"

# The packaged sample and answers are the repository's, and the program gives those answers.
cmp "$examples/e.in" "$root/usr/share/doc/stable-stretch/examples/e.in" || fail "e.in differs"
cmp "$examples/e.out" "$root/usr/share/doc/stable-stretch/examples/e.out" || fail "e.out differs"
mkdir "$scratch/run"
cp "$examples/e.in" "$scratch/run/"
(cd "$scratch/run" && "$program") || fail "the program failed"
printf '2 3\n2 5\n' | cmp - "$scratch/run/e.out" || fail "wrong e.out for examples/e.in"

page=$(man --pager=cat -l "$root/usr/share/man/man1/stable_stretch.1.gz")
[[ $page == *"EXIT STATUS"* ]] || fail "man -l does not show the manual page"

echo "check_package: $deb: contents, dependencies, hardening, copyright, sample run and" \
  "manual page are right"
