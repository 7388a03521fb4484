# Sourced by the benchmark scripts: the project's tools, their options, the
# directory of a run, the benchmark build and the line naming the machine.
root=$(cd "$(dirname "$0")/.." && pwd)
DEVUZIZ_ROOT=$root
. "$root/tools/setup.sh"

# bench_options "NAME ..." "$@": each --NAME VALUE sets $NAME; -h or --help
# prints the script's opening comment.
bench_options() {
  local names=" $1 "
  shift
  while [ $# -gt 0 ]; do
    case $1 in
    -h | --help) sed -n '2,/^[^#]/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    --*) [[ $names == *" ${1#--} "* ]] || { echo "unknown option $1" >&2; exit 2; }
      printf -v "${1#--}" '%s' "$2"; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
    esac
  done
}

# $dir made and absolute; a new temporary directory if none was given.
bench_dir() {
  dir=${dir:-$(mktemp -d)}
  mkdir -p "$dir" && dir=$(cd "$dir" && pwd)
}

# $build: devuziz~ built for timing.
bench_build() {
  build=$root/build-bench
  devuziz_build "$build" -DBUILD_TESTING=OFF
}

# bench_machine [TOOL]: Pd's version, TOOL's line if given, the processor.
bench_machine() {
  echo "$(pd -version 2>&1 | head -1); ${1:+$1; }$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2-), $(nproc) cores"
}

# bench_render NAME: one render of the case in $dir/NAME (bench.pd, which
# writes out.wav and quits), under $wrap if set, with the build in $build.
bench_render() {
  (cd "$dir/$1" && rm -f out.wav &&
    exec ${wrap:-} pd -nrt -nogui -nosound -nomidi -batch -stderr -r 44100 \
      -path "$build" bench.pd > log 2>&1)
}

# bench_callgrind IRS NAME...: the render of each case's cg-NAME under
# callgrind, its instruction count appended to IRS as "NAME COUNT".
bench_callgrind() {
  local irs=$1 name
  shift
  for name in "$@"; do
    wrap="valgrind --tool=callgrind --callgrind-out-file=$dir/cg-$name/callgrind.out" bench_render "cg-$name" \
      || { echo "FAIL: the $name render under callgrind exited non-zero"; exit 1; }
    echo "$name $(awk '/Collected :/ {print $NF}' "$dir/cg-$name/log")" >> "$irs"
  done
}

# bench_rounds RUNS NAME...: a warm-up round and RUNS timed rounds of every
# case, one after the other; GNU time's user and system seconds go to
# $dir/times as "round name user system".
bench_rounds() {
  local runs=$1 i name
  shift
  times=$dir/times
  : > "$times"
  for i in $(seq 0 "$runs"); do
    for name in "$@"; do
      env time -f "$i $name %U %S" -a -o "$times" bash -c "$(declare -f bench_render); dir=$dir build=$build bench_render $name" \
        || { echo "FAIL: the $name render exited non-zero (see $dir/$name/log)"; exit 1; }
    done
  done
}
