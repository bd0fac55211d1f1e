#!/usr/bin/env bash
# The manual pages render without a warning, and dravik-cli(1) names every command and option that
# dravik-cli --help lists. Usage: man-pages.sh CLI SCD_SOURCE PAGE.1...
set -euo pipefail
CLI=$1 source=$2
shift 2
source "$(dirname "$0")/cli-grammar.sh"
failed=0

for page in "$@"; do
  warnings=$(groff -k -Tutf8 -man -ww -z "$page" 2>&1) || warnings+=" (groff failed)"
  warnings+=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=w -l "$page" 2>&1 >/dev/null) || warnings+=" (man failed)"
  [ -z "$warnings" ] || { echo "$page: $warnings"; failed=1; }
done

missing=()
for command in $(cli_commands); do
  grep -q "^## $command\$" "$source" || missing+=("the command $command (a \"## $command\" block)")
  while read -r option kind; do
    grep -qF -- "*$option*" "$source" || missing+=("$option of $command")
  done < <(cli_options "$command")
done
while read -r option kind; do
  grep -qF -- "*$option*" "$source" || missing+=("the option $option")
done < <(cli_options)
for m in "${missing[@]}"; do echo "$source does not describe $m"; failed=1; done
exit $failed
