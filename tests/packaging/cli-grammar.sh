# The grammar of dravik-cli as its --help tells it, for the checks of the manual page and completion.
# Sourced, not run; CLI names the program.

# The commands, one a line.
cli_commands() {
  "$CLI" --help | awk '/^Subcommands:/ { on = 1; next } /^[^ ]/ { on = 0 } on && NF { print $1 }'
}

# The options of the program (no argument) or of one command, one a line: the name, then "value"
# when it takes one and "flag" when not. "-o,--output TEXT" gives both names; the type of a value
# follows its option after one blank, where the description of a flag is further out.
cli_options() {
  "$CLI" "$@" --help | awk '
    /^Options:/ { on = 1; next } /^[^ ]/ { on = 0 }
    on && $1 ~ /^-/ {
      kind = ($0 ~ /^ +-[^ ]+ [^ ]/) ? "value" : "flag"
      n = split($1, names, ",")
      for (i = 1; i <= n; i++) print names[i], kind
    }'
}

# The number of positional arguments of a command.
cli_positionals() {
  "$CLI" "$1" --help | awk '/^Positionals:/ { on = 1; next } /^[^ ]/ { on = 0 } on && $1 ~ /^[A-Z]/ { n++ } END { print n + 0 }'
}
