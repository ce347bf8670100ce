#!/usr/bin/env bash
# Builds the Debian package from a build folder, installs it with dpkg into a throwaway root and
# checks what a desktop needs from it: Debian dependencies for every library the program links, a
# stripped executable, a valid desktop entry whose command and icon are in the package.
#
#     install_package.sh <cpack> <build folder>/CPackConfig.cmake <work folder>
#
# The installed program is then <work folder>/root/usr/bin/quillmere.
set -euo pipefail
export LC_ALL=C
cpack=$1 config=$2 work=$3
fail() { echo "FAIL $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
"$cpack" -G DEB --config "$config" -B "$work/out" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
debs=("$work"/out/*.deb)
[ "${#debs[@]}" -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one package in $work/out: ${debs[*]}"
deb=${debs[0]}
echo "package: $deb ($(stat -c %s "$deb") bytes)"
dpkg-deb --field "$deb" Package Version Architecture Depends

# An empty dpkg database: the dependencies are checked below against this machine instead. dpkg
# run by root insists on finding ldconfig and start-stop-daemon, which live in the sbin folders.
export PATH=$PATH:/usr/sbin:/sbin
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg --root="$root" --force-not-root --force-depends --log=/dev/null --install "$deb" >"$work/dpkg.log" 2>&1 ||
  { cat "$work/dpkg.log"; fail "dpkg --install"; }
[ "$(dpkg --root="$root" --status quillmere | sed -n 's/^Status: //p')" = "install ok installed" ] ||
  fail "dpkg does not list quillmere as installed"
program=$root/usr/bin/quillmere
[ -x "$program" ] || fail "$program is not an installed executable"

# Each library the executable links must come from a package its Depends names.
depends=$(dpkg-deb --field "$deb" Depends | sed 's/([^)]*)//g; s/[,|]/\n/g; s/ //g')
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
mapfile -t needed < <(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
[ "${#needed[@]}" -gt 0 ] || fail "readelf found no linked libraries"
owners=$(dpkg-query --search "${needed[@]/#/*/$multiarch/}" 2>/dev/null) || true
for soname in "${needed[@]}"; do
  owner=$(awk -v end="/$soname" 'substr($0, length($0) - length(end) + 1) == end {
    sub(/[:,].*/, ""); print; exit }' <<<"$owners")
  [ -n "$owner" ] || fail "no Debian package on this machine provides $soname"
  grep -qx "$owner" <<<"$depends" || fail "Depends does not name $owner, which provides $soname"
done
echo "ok   Depends covers the ${#needed[@]} linked libraries"

if readelf --section-headers "$program" | grep -qE '\.(symtab|debug_info)'; then
  fail "$program is not stripped"
fi
echo "ok   the executable is stripped ($(stat -c %s "$program") bytes)"

entries=("$root"/usr/share/applications/*.desktop)
[ "${#entries[@]}" -eq 1 ] && [ -f "${entries[0]}" ] || fail "expected one desktop entry: ${entries[*]}"
entry=${entries[0]}
desktop-file-validate "$entry" || fail "desktop-file-validate $entry"
key() { sed -n "s/^$1=//p" "$entry" | head -1; }
exec_name=$(key Exec | cut -d' ' -f1)
[ "$root/usr/bin/$exec_name" -ef "$program" ] || fail "Exec=$exec_name is not the installed program"
icon=$(key Icon)
[ "$(basename "$entry" .desktop)" = "$icon" ] || fail "the entry $entry is not named after its icon $icon"
icons=$root/usr/share/icons/hicolor
[ -f "$icons/scalable/apps/$icon.svg" ] || fail "no scalable icon $icon.svg"
count=0
for png in "$icons"/*/apps/"$icon".png; do
  folder=$(basename "$(dirname "$(dirname "$png")")")
  size=$(file -b "$png" | sed -n 's/^PNG image data, \([0-9]*\) x \([0-9]*\),.*/\1x\2/p')
  [ "$size" = "$folder" ] || fail "$png is ${size:-not a PNG image}, not $folder"
  count=$((count + 1))
done
[ -f "$icons/48x48/apps/$icon.png" ] || fail "no 48x48 icon $icon.png"
echo "ok   the desktop entry is valid; its command and its icon ($count sizes and scalable) are installed"
