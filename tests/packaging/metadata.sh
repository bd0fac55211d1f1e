#!/usr/bin/env bash
# The desktop entry and AppStream metadata are valid, name the project's version, and agree with the
# association that dravik writes for the user at a start without an argument.
# Usage: metadata.sh PACKAGING_FOLDER VERSION [DRAVIK]
set -uo pipefail
packaging=$1 version=$2 dravik=${3:-}
failed=0
fail() { echo "$*"; failed=1; }

desktop-file-validate "$packaging/dravik.desktop" || fail "dravik.desktop is not valid"
appstreamcli validate --no-net --pedantic "$packaging/org.dravik.Dravik.metainfo.xml" >/dev/null ||
  fail "$(appstreamcli validate --no-net --pedantic "$packaging/org.dravik.Dravik.metainfo.xml")"
grep -q "<release version=\"$version\"" "$packaging/org.dravik.Dravik.metainfo.xml" ||
  fail "the metainfo has no release $version"
head -1 "$packaging/changelog" | grep -q "^dravik ($version) " || fail "the changelog does not begin with $version"

if [ -n "$dravik" ]; then
  home=$(mktemp -d)
  trap 'rm -rf "$home"' EXIT
  XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config TMPDIR=$home QT_QPA_PLATFORM=offscreen \
    DRAVIK_QUIT_AFTER_PAINT=1 "$dravik" || fail "dravik did not start"
  cmp "$home/data/mime/packages/dravik.xml" "$packaging/dravik-mime.xml" ||
    fail "the MIME type dravik writes for the user is not the one the package installs"
  for key in Type Name Icon MimeType Terminal; do
    [ "$(grep "^$key=" "$home/data/applications/dravik.desktop")" = "$(grep "^$key=" "$packaging/dravik.desktop")" ] ||
      fail "the user's desktop entry and the package's differ in $key"
  done
fi
exit $failed
