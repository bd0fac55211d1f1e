#!/usr/bin/env bash
# The bash completion of dravik-cli and dravik: what it offers in a folder of known files, and that its
# tables know every command, option and argument that dravik-cli --help lists.
# Usage: completion.sh CLI COMPLETION_FOLDER
set -uo pipefail
CLI=$1 folder=$(realpath "$2")
source "$(dirname "$0")/cli-grammar.sh"
[ -r /usr/share/bash-completion/bash_completion ] || { echo "bash-completion is not installed"; exit 77; }
source /usr/share/bash-completion/bash_completion
source "$folder/dravik-cli"
source "$folder/dravik"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/files" && cd "$work/files" && touch disk.img other.IMA && mkdir folder

# What completing the last of the words offers, sorted, on one line.
offers() {
  local function=$1
  shift
  COMP_WORDS=("$@") COMP_CWORD=$(($# - 1)) COMP_LINE="$*" COMP_POINT=${#COMP_LINE} COMPREPLY=()
  "$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" 2>"$work/stderr"
  [ -s "$work/stderr" ] && { echo "completing '${*:2}': $(cat "$work/stderr")" >&2; echo "(an error)"; }
  printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd ' '
}

failed=0
expect() {
  local want=$1
  shift
  local got
  got=$(offers "$@")
  [ "$got" = "$want" ] || { echo "completing '${*:2}': offered '$got', expected '$want'"; failed=1; }
}

expect "$(cli_commands | sort | paste -sd ' ')" _dravik_cli dravik-cli ''
expect "gbk utf-8" _dravik_cli dravik-cli --encoding ''
expect "list" _dravik_cli dravik-cli --encoding gbk li
expect "disk.img" _dravik_cli dravik-cli list d
expect "folder" _dravik_cli dravik-cli extract disk.img ''
expect "" _dravik_cli dravik-cli extract disk.img folder ''
expect "A: B: disk.img folder other.IMA" _dravik_cli dravik-cli open ''
expect "disk.img folder other.IMA" _dravik_cli dravik-cli read --device ''
expect "disk.img" _dravik_cli dravik-cli read -o d
expect "" _dravik_cli dravik-cli read ''
expect "disk.img" _dravik_cli dravik-cli read --resume --map d
expect "" _dravik_cli dravik-cli read --passes ''
expect "folder" _dravik_cli dravik-cli list --encoding gbk disk.img --map f
expect "disk.img folder other.IMA" _dravik_cli dravik-cli damage --json ''
expect "disk.img folder other.IMA" _dravik_cli dravik-cli save --force disk.img ''
expect "1200 1440 160 1680 180 2880 320 360 720" _dravik_cli dravik-cli new disk.img --size ''
expect "disk.img folder other.IMA" _dravik_cli dravik-cli add disk.img folder other.IMA ''
expect "" _dravik_cli dravik-cli add disk.img --to ''
expect "" _dravik_cli dravik-cli rename disk.img '\\OLD.TXT' ''
expect "+A +H +R +S" _dravik_cli dravik-cli attrib disk.img '\\OLD.TXT' -R +
expect "--encoding --force --help --version -A -H -R -S -h" _dravik_cli dravik-cli attrib disk.img '\\OLD.TXT' -
expect "--clear --encoding --force --help --version -h" _dravik_cli dravik-cli label disk.img -
expect "A: B: disk.img folder other.IMA" _dravik dravik ''
expect "--version" _dravik dravik -
expect "" _dravik dravik disk.img ''

# The tables against the program's own help.
check_options() {
  local offered
  offered=" $(offers _dravik_cli dravik-cli "$@" -) "
  while read -r option kind; do
    [[ $offered == *" $option "* ]] || { echo "dravik-cli $* $option is not offered"; failed=1; }
    local takes=flag
    [ -n "${_dravik_cli_values[$option]+set}" ] && takes=value
    [ "$takes" = "$kind" ] || { echo "dravik-cli $* $option: the completion has it as a $takes"; failed=1; }
  done < <(cli_options "$@")
}
check_options
for command in $(cli_commands); do
  check_options "$command"
  kinds=(${_dravik_cli_arguments[$command]-})
  want=$(cli_positionals "$command")
  [ "${#kinds[@]}" = "$want" ] || { echo "dravik-cli $command takes $want arguments, the completion knows ${#kinds[@]}"; failed=1; }
done
exit $failed
