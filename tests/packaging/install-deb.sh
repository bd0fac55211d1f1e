#!/usr/bin/env bash
# Installs the Debian package for real, checks it works from PATH as the default for floppy images,
# beside the user's own association, then purges it and checks that nothing is left. Changes the
# machine: root only, on a throwaway machine (test.sh runs it when DRAVIK_INSTALL_TEST=1).
# Usage: install-deb.sh PACKAGE.deb
set -euo pipefail
deb=$(realpath "$1")
version=$(dpkg-deb -f "$deb" Version)
[ "$(id -u)" -eq 0 ] || { echo "install-deb.sh installs a package: run it as root" >&2; exit 1; }
case $(dpkg-query -W -f='${db:Status-Status}' dravik 2>/dev/null) in
  "" | not-installed) ;;
  *) echo "dravik is installed on this machine already: install-deb.sh leaves it alone" >&2; exit 1 ;;
esac

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -m 700 "$home/run"
mimetype=application/x-dravik-floppy-image
sample=/usr/share/doc/dravik/examples/sample.img
failed=0
fail() { echo "install-deb.sh: $*" >&2; failed=1; }
# A login of a user who has never started dravik: the system's PATH, an empty home.
as_user() {
  (cd "$home" && env -i PATH=/usr/bin:/bin HOME="$home" TMPDIR="$home" XDG_RUNTIME_DIR="$home/run" LC_ALL=C.UTF-8 "$@")
}

echo "== dpkg -i $(basename "$deb")" >&2
export DEBIAN_FRONTEND=noninteractive
if ! dpkg -i "$deb" </dev/null; then
  apt-get install -f -y -qq --no-install-recommends </dev/null
fi
dpkg-query -W -f='${Status}\n' dravik | grep -qx 'install ok installed' || fail "dravik is not installed"

[ "$(as_user sh -c 'command -v dravik-cli')" = /usr/bin/dravik-cli ] || fail "dravik-cli is not on PATH"
[ "$(as_user dravik-cli --version)" = "dravik-cli $version" ] || fail "dravik-cli --version: $(as_user dravik-cli --version)"
as_user dravik --version | grep -q "^dravik $version (Qt 6" || fail "dravik --version: $(as_user dravik --version)"
as_user dravik-cli list "$sample" | grep -qF '\README.TXT' || fail "dravik-cli list $sample gives no listing"
[ "$(as_user man -w dravik-cli)" = /usr/share/man/man1/dravik-cli.1.gz ] || fail "man -w dravik-cli: $(as_user man -w dravik-cli)"
[ "$(as_user man -w dravik)" = /usr/share/man/man1/dravik.1.gz ] || fail "man -w dravik: $(as_user man -w dravik)"
as_user bash -c "source /usr/share/bash-completion/bash_completion; _completion_loader dravik-cli; complete -p dravik-cli" |
  grep -q _dravik_cli || fail "the bash completion of dravik-cli is not loaded"

# The system-wide association: the package's triggers brought the databases up to date.
grep -qx "60:$mimetype:\*.img" /usr/share/mime/globs2 || fail "the MIME database does not have $mimetype"
[ "$(as_user xdg-mime query default $mimetype)" = dravik.desktop ] ||
  fail "xdg-mime query default $mimetype: '$(as_user xdg-mime query default $mimetype)'"

# The user's own association, written by a start without an argument, agrees with the system's.
as_user env QT_QPA_PLATFORM=offscreen DRAVIK_QUIT_AFTER_PAINT=1 dravik || fail "dravik did not start"
grep -qx 'Exec="/usr/bin/dravik" %f' "$home/.local/share/applications/dravik.desktop" ||
  fail "the user's desktop entry does not run /usr/bin/dravik"
cmp "$home/.local/share/mime/packages/dravik.xml" /usr/share/mime/packages/dravik.xml ||
  fail "the user's MIME type differs from the system's"
[ "$(as_user xdg-mime query default $mimetype)" = dravik.desktop ] ||
  fail "with the user's association, xdg-mime query default $mimetype: '$(as_user xdg-mime query default $mimetype)'"
as_user env QT_QPA_PLATFORM=offscreen DRAVIK_QUIT_AFTER_PAINT=1 dravik "$sample" || fail "dravik $sample did not start"

echo "== dpkg --purge dravik" >&2
mapfile -t installed < <(dpkg -L dravik)
dpkg --purge dravik </dev/null
dpkg -L dravik >/dev/null 2>&1 && fail "dpkg still lists files of dravik"
# Folders stay only where another package owns them too.
for path in "${installed[@]}"; do
  if [ -d "$path" ] && [ ! -L "$path" ]; then
    dpkg -S "$path" >/dev/null 2>&1 || fail "the folder $path is left behind"
  elif [ -e "$path" ] || [ -L "$path" ]; then
    fail "$path is left behind"
  fi
done
grep -q "$mimetype" /usr/share/mime/globs2 && fail "the MIME database still has $mimetype"
grep -q dravik.desktop /usr/share/applications/mimeinfo.cache 2>/dev/null && fail "mimeinfo.cache still names dravik.desktop"
[ $failed -eq 0 ] && echo "The package installed, worked and was removed without a trace." >&2
exit $failed
