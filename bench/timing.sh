# Shared by the comparison scripts: run a command $runs times and give the nanoseconds taken.
# Sourced, not run; the caller sets `runs`.

elapsed() {  # elapsed COMMAND...: nanoseconds for $runs runs, output and errors dropped
  local start end i
  start=$(date +%s%N)
  for ((i = 0; i < runs; i++)); do "$@" >/dev/null 2>&1 || true; done
  end=$(date +%s%N)
  echo $((end - start))
}

# side_by_side OURS THEIRS: runs the two shell functions $runs times each, alternately, so that a
# slow spell of the machine falls on both; sets {ours,theirs}_{total,median} in nanoseconds.
# The clock is bash's own, read without starting a process. The programs get no descriptor 9
# (a caller's lock).
side_by_side() {
  local i start end
  local -a a=() b=()
  for ((i = 0; i < runs; i++)); do
    start=${EPOCHREALTIME/[.,]/}
    "$1" 9>&- >/dev/null 2>&1 || true
    end=${EPOCHREALTIME/[.,]/}
    a+=($(((end - start) * 1000)))
    start=${EPOCHREALTIME/[.,]/}
    "$2" 9>&- >/dev/null 2>&1 || true
    end=${EPOCHREALTIME/[.,]/}
    b+=($(((end - start) * 1000)))
  done
  read -r ours_total ours_median < <(printf '%s\n' "${a[@]}" | sum_and_median)
  read -r theirs_total theirs_median < <(printf '%s\n' "${b[@]}" | sum_and_median)
}

sum_and_median() {  # numbers on stdin, one a line: their sum and their median
  sort -n | awk '{ t[NR] = $1; s += $1 } END { print s, (NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2) }'
}
