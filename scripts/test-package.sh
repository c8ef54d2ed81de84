#!/usr/bin/env bash
# The Debian package as users get it: builds it with cpack in a build folder (default build/,
# configured as the README says when it is not there yet), checks it with lintian and the
# desktop's validators, unpacks it into a scratch folder and runs the packaged program from
# there: --version and --help without a display, then under Xvfb as the desktop starts it,
# with a file. Fails on any lintian error, warning or information that has no override, on
# a file missing from the package or one it should not carry, and on versions that disagree.
#   bash scripts/test-package.sh [BUILD_FOLDER]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
dir=${1:-build}
jobs=$(nproc 2>/dev/null || echo 2)
problems=0
fail() {
    echo "package: $*" >&2
    problems=$((problems + 1))
}

if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELKOR_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$dir" -j "$jobs" >/dev/null
version=$(sed -n 's/^project(velkor VERSION \([^ ]*\) .*/\1/p' CMakeLists.txt)
date=$(sed -n 's/^set(VELKOR_RELEASE_DATE \([0-9-]*\)).*/\1/p' CMakeLists.txt)
deb=$dir/velkor_${version}_$(dpkg --print-architecture).deb
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
rm -f "$dir"/velkor_*.deb
(cd "$dir" && cpack -G DEB >"$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log"; exit 1; }
[ -f "$deb" ] || { echo "package: cpack made no $deb" >&2; exit 1; }
echo "package: $deb"
root=$scratch/root
dpkg-deb -x "$deb" "$root"

echo "== lintian"
# Root is warned against but harmless here: lintian only reads the package. Overridden tags
# (packaging/debian/velkor.lintian-overrides, each with its reason) do not count.
lintian --fail-on error,warning,info --display-info "$deb" \
    2> >(grep -v 'running with root privileges' >&2) || fail "lintian found problems (above)"

echo "== hardening"
# PIE, stack protector, fortified calls, read-only relocations bound at start. Not control-
# flow protection: Debian 12's own start files carry no CET marks, so no program linked there
# has them (its /usr/bin/ls neither).
hardening-check --nocfprotection "$root/usr/bin/velkor" || fail "the program is not built hardened (above)"

echo "== the files in the package"
sizes=(16 22 24 32 48 64 128 256)
expected=(usr/bin/velkor
    usr/share/applications/org.velkor.Velkor.desktop
    usr/share/mime/packages/velkor.xml
    usr/share/metainfo/org.velkor.Velkor.metainfo.xml
    usr/share/icons/hicolor/scalable/apps/velkor.svg
    usr/share/man/man1/velkor.1.gz
    usr/share/doc/velkor/copyright
    usr/share/doc/velkor/changelog.gz
    usr/share/lintian/overrides/velkor)
for size in "${sizes[@]}"; do
    expected+=("usr/share/icons/hicolor/${size}x${size}/apps/velkor.png")
done
for f in "${expected[@]}"; do
    [ -f "$root/$f" ] || fail "missing $f"
done
# Nothing else: no library, header or tool of a dependency, no test program.
while IFS= read -r f; do
    printf '%s\n' "${expected[@]}" | grep -qxF "$f" || fail "unexpected file $f"
done < <(cd "$root" && find . -type f -printf '%P\n')
for size in "${sizes[@]}"; do
    png=$root/usr/share/icons/hicolor/${size}x${size}/apps/velkor.png
    [ -f "$png" ] || continue
    read -r w h < <(od -An -tu4 --endian=big -j16 -N8 "$png")
    [ "$w $h" = "$size $size" ] || fail "${size}x${size}/apps/velkor.png is $w x $h"
done
cmp -s "$root/usr/share/icons/hicolor/scalable/apps/velkor.svg" ui/app/resources/velkor.svg \
    || fail "the scalable icon is not ui/app/resources/velkor.svg"

echo "== the desktop's files"
desktop=$root/usr/share/applications/org.velkor.Velkor.desktop
metainfo=$root/usr/share/metainfo/org.velkor.Velkor.metainfo.xml
desktop-file-validate "$desktop" || fail "desktop-file-validate found problems (above)"
appstreamcli validate --pedantic --no-net "$metainfo" || fail "appstreamcli found problems (above)"
# The file types: the MIME database takes them, and the launcher and the metainfo name
# every one of them and no other.
mkdir -p "$scratch/mime/packages"
cp "$root/usr/share/mime/packages/velkor.xml" "$scratch/mime/packages/"
update-mime-database "$scratch/mime" >"$scratch/mime.log" 2>&1 \
    || { cat "$scratch/mime.log"; fail "update-mime-database refused velkor.xml"; }
types=$(sed -n 's/.*<mime-type type="\([^"]*\)".*/\1/p' "$root/usr/share/mime/packages/velkor.xml" | sort)
for t in $types; do
    [ -f "$scratch/mime/$t.xml" ] || fail "the MIME database has no $t"
done
[ "$(sed -n 's/^MimeType=//p' "$desktop" | tr ';' '\n' | sed '/^$/d' | sort)" = "$types" ] \
    || fail "the launcher's MimeType is not the types of velkor.xml"
[ "$(sed -n 's/.*<mediatype>\(.*\)<\/mediatype>.*/\1/p' "$metainfo" | sort)" = "$types" ] \
    || fail "the metainfo's media types are not the types of velkor.xml"
for ext in vki vkk vka vks; do
    grep -q "<glob pattern=\"\*\.$ext\"/>" "$root/usr/share/mime/packages/velkor.xml" || fail "no MIME type for .$ext"
done
grep -q '<launchable type="desktop-id">org.velkor.Velkor.desktop</launchable>' "$metainfo" \
    || fail "the metainfo does not launch org.velkor.Velkor.desktop"

echo "== one version: $version"
program=$root/usr/bin/velkor
home=$scratch/home
mkdir -p "$home" "$scratch/runtime"
chmod 700 "$scratch/runtime"
# A user of its own, as a desktop session has: no display at all (the answers come before
# any window), and a runtime folder where no other copy of the program is found running.
run() {
    env -i PATH=/usr/bin:/bin HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$scratch/runtime" "$@"
}
[ "$(run "$program" --version)" = "velkor $version" ] || fail "--version says '$(run "$program" --version)'"
run "$program" --help >"$scratch/help.txt" || fail "--help failed"
head -1 "$scratch/help.txt" | grep -q '^Usage: velkor ' || fail "--help prints no usage"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is $(dpkg-deb -f "$deb" Version)"
grep -m1 '<release ' "$metainfo" | grep -qF "<release version=\"$version\" date=\"$date\"" \
    || fail "the metainfo's newest release is not $version of $date"
zcat "$root/usr/share/doc/velkor/changelog.gz" | head -1 | grep -qF "velkor ($version)" \
    || fail "the changelog does not start with $version"
zcat "$root/usr/share/man/man1/velkor.1.gz" | grep -q "^\.TH VELKOR 1 \"$date\" \"velkor $version\"" \
    || fail "the manual page is not of $version"
grep -qF "sudo apt install ./build/velkor_${version}_amd64.deb" README.md || fail "the README installs another version"

echo "== the packaged program started as the desktop starts it, with a file"
wmclass=$(sed -n 's/^StartupWMClass=//p' "$desktop")
printf 'VELKOR INSTRUMENT V1.1\r\nStage Piano\r\n1 0 100 0 1 2 0 0\r\n0 0 100 0 0 0 0 0\r\n0 0 100 0 0 0 0 0\r\n0 0 100 0 0 0 0 0\r\n' \
    >"$scratch/piano.vki"
# The launcher's Exec line, its %F the file, run from the unpacked package.
read -ra words < <(sed -n 's/^Exec=//p' "$desktop")
[ "${words[0]}" = velkor ] || fail "the launcher starts ${words[0]}"
words[0]=$program
words=("${words[@]/\%F/$scratch/piano.vki}")
# Waits for the main window (30 s at most), checks its class against the launcher's
# StartupWMClass and that no file failed to load, then ends it as the desktop's session does.
started='
    wmclass=$1 log=$2; shift 2
    "$@" >"$log" 2>&1 &
    pid=$!
    window=""
    for _ in $(seq 1 60); do
        window=$(xdotool search --name "^Velkor Performer" 2>/dev/null | head -1) || true
        [ -n "$window" ] && break
        kill -0 "$pid" 2>/dev/null || { echo "the program ended at start"; cat "$log"; exit 1; }
        sleep 0.5
    done
    status=0
    if xdotool search --name "^ERROR$" >/dev/null 2>&1; then
        echo "an ERROR box: the file did not load"; status=1
    fi
    if [ -z "$window" ]; then
        echo "no main window within 30 s"; status=1
    elif ! xprop -id "$window" WM_CLASS | grep -q ", \"$wmclass\"$"; then
        echo "the window is $(xprop -id "$window" WM_CLASS), the launcher expects $wmclass"; status=1
    fi
    kill -TERM "$pid"
    for _ in $(seq 1 40); do kill -0 "$pid" 2>/dev/null || break; sleep 0.25; done
    if kill -0 "$pid" 2>/dev/null; then
        echo "the program did not end on SIGTERM"; kill -KILL "$pid"; status=1
    fi
    wait "$pid" 2>/dev/null || true
    exit $status'
run QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x800x24" \
    bash -c "$started" started "$wmclass" "$scratch/start.log" "${words[@]}" \
    || fail "the packaged program did not start as the desktop starts it (above)"

if [ "$problems" -ne 0 ]; then
    echo "package: $problems problems" >&2
    exit 1
fi
echo "== the package is as users should get it"
