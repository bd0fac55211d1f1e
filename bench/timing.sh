# Shared by the comparison scripts: run a command $runs times and give the nanoseconds taken.
# Sourced, not run; the caller sets `runs`.

elapsed() {  # elapsed COMMAND...: nanoseconds for $runs runs, output and errors dropped
  local start end i
  start=$(date +%s%N)
  for ((i = 0; i < runs; i++)); do "$@" >/dev/null 2>&1 || true; done
  end=$(date +%s%N)
  echo $((end - start))
}
