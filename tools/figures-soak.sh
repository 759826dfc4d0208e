#!/bin/bash
# Runs velvane in figures mode as a user does (an X server, an XEmbed tray, a session bus of its
# own) beside conky showing CPU and RAM once a second, and prints both programs' resident memory
# and CPU time every interval. CPU time is summed over all of a program's threads
# (/proc/PID/task/*/schedstat); the process's own schedstat counts its main thread only.
#
#   tools/figures-soak.sh [options]   (--help: this text)
#     --build DIR      build directory (default: build)
#     --minutes N      how long to watch after the warm-up (default: 10)
#     --interval S     seconds between lines (default: 30)
#     --warmup S       seconds before the first line (default: 5)
#     --mode MODE      velvane's menu-bar mode: stats (figures) or on (icon) (default: stats)
#     --no-conky       run velvane alone
#     --wrap CMD       run velvane under CMD (e.g. "heaptrack -o /tmp/velvane")
#     --beside PROGRAM another velvane build (e.g. one before a change) in the same run, in the
#                      same tray, with the same settings; its columns are named "beside"
#
# Columns: seconds since the first line; for each program resident KiB, its change since the
# first line, anonymous KiB, and CPU milliseconds over the last interval and since the first line.
set -euo pipefail

build=build minutes=10 interval=30 warmup=5 mode=stats conky=1 wrap="" beside=""
while [[ $# -gt 0 ]]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --minutes) minutes="$2"; shift 2 ;;
    --interval) interval="$2"; shift 2 ;;
    --warmup) warmup="$2"; shift 2 ;;
    --mode) mode="$2"; shift 2 ;;
    --no-conky) conky=0; shift ;;
    --wrap) wrap="$2"; shift 2 ;;
    --beside) beside="$2"; shift 2 ;;
    --help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "figures-soak: unknown option $1" >&2; exit 2 ;;
  esac
done
velvane="$build/src/app/velvane"
[[ -x "$velvane" ]] || { echo "figures-soak: $velvane is not built (make build)" >&2; exit 1; }
[[ -z "$beside" || -x "$beside" ]] || { echo "figures-soak: $beside is no program" >&2; exit 1; }
for tool in Xvfb trayer dbus-daemon; do
  command -v "$tool" >/dev/null || { echo "figures-soak: $tool is not installed (scripts/install-deps)" >&2; exit 1; }
done
if [[ $conky == 1 ]] && ! command -v conky >/dev/null; then
  echo "figures-soak: conky is not installed (apt-get install conky-std), or pass --no-conky" >&2
  exit 1
fi

scratch=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT

# The X server picks a free display and writes its number once it accepts connections.
Xvfb -displayfd 3 -screen 0 1024x600x24 -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [[ -s "$scratch/display" ]] && break; sleep 0.1; done
[[ -s "$scratch/display" ]] || { echo "figures-soak: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -1 "$scratch/display")"

trayer --edge top --align right --widthtype request --height 22 --transparent false \
       --SetDockType true 2>"$scratch/trayer.log" &
pids+=($!)
sleep 1

dbus-daemon --session --nofork --print-address=4 4>"$scratch/bus" 2>/dev/null &
pids+=($!)
for _ in $(seq 50); do [[ -s "$scratch/bus" ]] && break; sleep 0.1; done
export DBUS_SESSION_BUS_ADDRESS=$(head -1 "$scratch/bus")

export XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -p "$XDG_CONFIG_HOME/Velvane" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
printf '[General]\nmenuBarIconMode=%s\nhasSeenWelcome=true\n' "$mode" > "$XDG_CONFIG_HOME/Velvane/Velvane.ini"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

# shellcheck disable=SC2086
$wrap "$velvane" 2>"$scratch/velvane.log" &
launcher=$!
pids+=($launcher)
if [[ -n "$beside" ]]; then
  # A runtime folder of its own: one velvane runs per session and runtime folder.
  mkdir -p "$scratch/runtime-beside" && chmod 700 "$scratch/runtime-beside"
  XDG_RUNTIME_DIR="$scratch/runtime-beside" "$beside" 2>"$scratch/beside.log" &
  pids+=($!)
  beside_pid=$!
fi
if [[ $conky == 1 ]]; then
  cat > "$scratch/conky.conf" <<'EOF'
conky.config = { out_to_x = true, own_window = true, own_window_type = 'normal',
                 update_interval = 1, double_buffer = true, alignment = 'top_left' }
conky.text = [[CPU ${cpu}% RAM ${mem}]]
EOF
  conky -c "$scratch/conky.conf" >/dev/null 2>"$scratch/conky.log" &
  pids+=($!)
  conky_pid=$!
fi

# The program's process: the launcher itself, or the descendant a wrapper started.
velvane_pid() {
  local exe candidate
  exe=$(readlink -f "$velvane")
  for candidate in $launcher $(pgrep -P "$launcher") $(pgrep -P "$(pgrep -P "$launcher" | tr '\n' ',' | sed 's/,$//')" 2>/dev/null); do
    [[ "$(readlink -f /proc/"$candidate"/exe 2>/dev/null)" == "$exe" ]] && { echo "$candidate"; return; }
  done
  echo "$launcher"
}
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { print s + 0 }'; }
status_kib() { awk -v k="$2:" '$1 == k { print $2 }' /proc/"$1"/status 2>/dev/null || echo 0; }

sleep "$warmup"
vpid=$(velvane_pid)
kill -0 "$vpid" 2>/dev/null || { echo "figures-soak: velvane ended:"; cat "$scratch/velvane.log"; exit 1; }

declare -A rss0 cpu0 cpuLast
watched=(velvane)
declare -A pid=([velvane]=$vpid)
if [[ -n "$beside" ]]; then watched+=(beside); pid[beside]=$beside_pid; fi
if [[ $conky == 1 ]]; then watched+=(conky); pid[conky]=$conky_pid; fi
header="   s"
for name in "${watched[@]}"; do
  header+=$(printf ' | %-7s %9s %8s %9s %8s %9s' "$name" "RSS KiB" "+KiB" "anon KiB" "CPU ms" "total ms")
done
echo "velvane mode $mode on $DISPLAY, threads $(ls /proc/"$vpid"/task | wc -l)"
echo "$header"
start=$(date +%s.%N)
steps=$(( minutes * 60 / interval ))
for step in $(seq 0 "$steps"); do
  if (( step > 0 )); then
    target=$(awk -v s="$start" -v i="$interval" -v n="$step" 'BEGIN { printf "%.3f", s + i * n }')
    now=$(date +%s.%N)
    sleep "$(awk -v t="$target" -v n="$now" 'BEGIN { d = t - n; print (d > 0 ? d : 0) }')"
  fi
  line=$(printf '%4d' $(( step * interval )))
  for name in "${watched[@]}"; do
    p=${pid[$name]}
    kill -0 "$p" 2>/dev/null || { echo "figures-soak: $name ended"; exit 1; }
    rss=$(status_kib "$p" VmRSS) anon=$(status_kib "$p" RssAnon) cpu=$(cpu_ns "$p")
    if (( step == 0 )); then rss0[$name]=$rss cpu0[$name]=$cpu cpuLast[$name]=$cpu; fi
    line+=$(printf ' | %-7s %9d %+8d %9d %8.0f %9.0f' "" "$rss" $(( rss - rss0[$name] )) "$anon" \
            "$(awk -v a="$cpu" -v b="${cpuLast[$name]}" 'BEGIN { print (a - b) / 1e6 }')" \
            "$(awk -v a="$cpu" -v b="${cpu0[$name]}" 'BEGIN { print (a - b) / 1e6 }')")
    cpuLast[$name]=$cpu
  done
  echo "$line"
done
if (( steps > 0 )); then
  echo "per hour (from the first to the last line):"
  elapsed=$(( steps * interval ))
  for name in "${watched[@]}"; do
    p=${pid[$name]}
    rss=$(status_kib "$p" VmRSS)
    awk -v n="$name" -v d=$(( rss - rss0[$name] )) -v c="$(cpu_ns "$p")" -v c0="${cpu0[$name]}" -v e="$elapsed" \
        'BEGIN { printf "  %-7s RSS %+.0f KiB/h, CPU %.1f ms per minute\n", n, d * 3600 / e, (c - c0) / 1e6 * 60 / e }'
  done
fi
