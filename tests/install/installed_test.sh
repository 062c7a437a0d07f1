#!/usr/bin/env bash
# The Debian package as a user meets it: made from this build folder and checked (lintian, the
# desktop entry, the metainfo), unpacked into a root whose folders the user may not write, and
# run from there as a user without root's file-permission overrides (nobody, when the test runs
# as root): --version, --info on an example, a screenshot, ZIZI, the manual Help opens, and
# settings saved at one close and read back at the next start.
#   installed_test.sh BUILD_DIR EXAMPLES_DIR
set -euo pipefail
build=$1
examples=$2

work=$(mktemp -d "${TMPDIR:-/tmp}/lumetra-installed-XXXXXX")
children=()
cleanup() {
  local p
  for p in ${children[@]+"${children[@]}"}; do kill -KILL "$p" 2>/dev/null || true; done
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
step() { echo "--- $*"; }

step "making the package"
cpack --config "$build/CPackConfig.cmake" -B "$work/cpack" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack"; }
debs=("$work"/cpack/lumetra_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "no single lumetra_*.deb: ${debs[*]}"
deb=${debs[0]}
echo "$(basename "$deb"): $(stat -c %s "$deb") bytes"

step "the package's fields"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
depends_names=$(tr ',' '\n' <<<"$depends" | awk '{ print $1 }')
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6printsupport6; do
  grep -qxF "$lib" <<<"$depends_names" || fail "Depends lacks $lib"
done
# HDF5 is loaded only for an export: the package names it, as the loader does not see it.
grep -q '^libhdf5-' <<<"$depends_names" || fail "Depends lacks HDF5's library"

[ "$(dpkg-deb -f "$deb" Section)" = science ] || fail "Section"
if command -v lintian >/dev/null; then
  step "lintian"
  lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 ||
    { cat "$work/lintian.log"; fail "lintian reports errors"; }
  cat "$work/lintian.log"
fi

step "unpacking into a root nobody may write"
root=$work/root
dpkg-deb -x "$deb" "$root"
for f in usr/bin/lumetra usr/bin/lumetra-convert usr/libexec/lumetra/vidaV.exe \
  usr/share/lumetra/lumetra_en.pdf usr/share/applications/lumetra.desktop \
  usr/share/metainfo/org.example.lumetra.metainfo.xml usr/share/icons/hicolor/scalable/apps/lumetra.svg \
  usr/share/icons/hicolor/48x48/apps/lumetra.png usr/share/man/man1/lumetra.1.gz \
  usr/share/man/man1/lumetra-convert.1.gz usr/share/doc/lumetra/copyright; do
  [ -s "$root/$f" ] || fail "$f is not in the package"
done
grep -qx 'Exec=lumetra %f' "$root/usr/share/applications/lumetra.desktop" || fail "Exec"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$root/usr/share/applications/lumetra.desktop" || fail "desktop entry"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$root/usr/share/metainfo/org.example.lumetra.metainfo.xml" ||
    fail "metainfo"
fi
zcat "$root/usr/share/man/man1/lumetra.1.gz" | grep -q '^\.TH LUMETRA 1' || fail "lumetra(1)"

mkdir -p "$work/examples" "$work/home" "$work/out"
cp "$examples"/wearable-ch1.csv "$examples"/model2.csv "$examples"/model3.csv "$work/examples/"
chmod -R a-w "$root" "$work/examples"
chmod 755 "$work"
if [ "$(id -u)" -eq 0 ]; then
  chown nobody:nogroup "$work/home" "$work/out"
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
else
  as_user=()
fi
home=$work/home
ex=$work/examples
out=$work/out
user_env=(env -i "HOME=$home" "PATH=$root/usr/bin:/usr/bin:/bin:/opt/MATLAB-runtime-not-needed"
  QT_QPA_PLATFORM=offscreen LANG=C.UTF-8)
run() { ${as_user[@]+"${as_user[@]}"} "${user_env[@]}" "$@"; }

run test -w "$root/usr/bin" && fail "the test user may write the installation"
run test -w "$home" || fail "the test user may not write its home"

step "--version, --info"
[ "$(run lumetra --version)" = "lumetra $(dpkg-deb -f "$deb" Version)" ] || fail "lumetra --version"
[ "$(run lumetra-convert --version)" = "lumetra-convert $(dpkg-deb -f "$deb" Version)" ] ||
  fail "lumetra-convert --version"
info=$(run lumetra-convert --info "$ex/model2.csv")
grep -qx 'DeviceType: 2' <<<"$info" || fail "--info: $info"

step "a SNIRF export, with HDF5 loaded as it is needed"
run lumetra-convert --snirf "$out/model2.snirf" "$ex/model2.csv" 2>"$work/err.log" ||
  { cat "$work/err.log"; fail "--snirf"; }
[ "$(head -c 8 "$out/model2.snirf" | tail -c 7)" = HDF$'\r\n\x1a' ] || fail "the SNIRF file is no HDF5 file"

step "where the installed program finds and keeps its files"
paths=$(run lumetra --paths 2>/dev/null)
echo "$paths"
expect() { grep -qxF "$1" <<<"$paths" || fail "--paths lacks: $1"; }
expect "settings: $home/.config/lumetra/lumetra.ini"
expect "manual: $root/usr/share/lumetra/lumetra_en.pdf"
expect "separation tool: $root/usr/libexec/lumetra/vidaV.exe"
expect "ZIZI exchange: $home/.cache/lumetra/zizi-XXXXXX"
# Help opens the manual named there: a PDF the user may read.
run head -c 5 "$root/usr/share/lumetra/lumetra_en.pdf" | grep -q '^%PDF-' || fail "manual"

step "a screenshot"
run lumetra --screenshot "$out/wearable.png" "$ex/wearable-ch1.csv" 2>"$work/err.log" ||
  { cat "$work/err.log"; fail "screenshot"; }
[ "$(head -c 4 "$out/wearable.png" | tail -c 3)" = PNG ] || fail "screenshot is no PNG"

step "ZIZI"
run lumetra-convert --zizi --info -o "$out/model3-zizi.csv" "$ex/model3.csv" >"$work/zizi.log" ||
  { cat "$work/zizi.log"; fail "lumetra-convert --zizi"; }
grep -qx 'ZiziApplied: 1' "$work/zizi.log" || fail "ZIZI not applied"
runs=("$home"/.cache/lumetra/zizi-*)
[ ${#runs[@]} -eq 1 ] && [ -s "${runs[0]}/ks.txt" ] || fail "no exchange folder: ${runs[*]}"
[ "$(stat -c %a "${runs[0]}")" = 700 ] || fail "the exchange folder is not private"
run lumetra --screenshot "$out/zizi.png" --zizi "$ex/model3.csv" 2>"$work/err.log" ||
  { cat "$work/err.log"; fail "screenshot after ZIZI"; }
# Two runs at once each keep to their own files.
run lumetra-convert --zizi -o "$out/a.csv" "$ex/model3.csv" &
first=$!
run lumetra-convert --zizi -o "$out/b.csv" "$ex/model2.csv" &
second=$!
wait "$first" || fail "the first of two ZIZI runs"
wait "$second" || fail "the second of two ZIZI runs"
cmp -s "$out/a.csv" "$out/model3-zizi.csv" || fail "a ZIZI run took another run's results"
run lumetra-convert --zizi -o "$out/b-alone.csv" "$ex/model2.csv"
cmp -s "$out/b.csv" "$out/b-alone.csv" || fail "a ZIZI run took another run's results"

step "settings saved at a close and read back at the next start"
# The window catches SIGTERM once it has applied its command line; SIGTERM then closes it as
# File > Exit does.
close_window() {
  local pid=$1 mask
  for _ in $(seq 600); do
    mask=$(awk '/^SigCgt:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || echo 0)
    (((0x${mask:-0} >> 14) & 1)) && break
    kill -0 "$pid" 2>/dev/null || fail "the window ended by itself"
    sleep 0.1
  done
  kill -TERM "$pid"
  wait "$pid" || fail "the window did not close cleanly"
}
ini=$home/.config/lumetra/lumetra.ini
has() { tr -d '\r' <"$ini" | grep -qx "$1"; }
(exec ${as_user[@]+"${as_user[@]}"} "${user_env[@]}" lumetra --ave 5 "$ex/model2.csv") &
children+=($!)
close_window $!
[ -f "$ini" ] || fail "no settings file after the close"
has 'Ave=2' || { cat "$ini"; fail "the chosen moving average was not saved"; }
# Changed in between, as a user might: the next start must take it, and keep it at its close.
run sed -i 's/^Amp=[0-9]*/Amp=4/' "$ini"
(exec ${as_user[@]+"${as_user[@]}"} "${user_env[@]}" lumetra) &
children+=($!)
close_window $!
has 'Amp=4' && has 'Ave=2' ||
  { cat "$ini"; fail "the settings were not read back"; }
