#!/usr/bin/env bash
# Starts N simulated units (MRSimu DunmarrowPXPlus from the sample files), each in a network namespace of its
# own with its own address, and one application (the example kelto_monitor) supervising all of them with a
# one-second monitoring period. After SECONDS it stops everything and reports, per unit, the status polls
# the unit answered and the events the application received, and the application's share of one core.
# Needs root (network namespaces). Everything it starts and makes is removed when it ends.
#
#     bash scripts/many_units.sh [N] [SECONDS]        (N at most 250; default 50 units for 60 s)
set -euo pipefail

count=${1:-50}
seconds=${2:-60}
if ! [[ "$count" =~ ^[0-9]+$ ]] || [ "$count" -lt 1 ] || [ "$count" -gt 250 ]; then
  echo "N must be 1..250" >&2; exit 2
fi
if [ "$(id -u)" -ne 0 ]; then echo "network namespaces need root" >&2; exit 2; fi

root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"
command -v ip >/dev/null || { apt-get install -y -qq --no-install-recommends iproute2; }
(cd "$root" && cmake --preset release >/dev/null && cmake --build --preset release --target MRSimu kelto_monitor >/dev/null)
simulator="$root/build/release/SW/Source/simulator/MRSimu"
monitor="$root/build/release/SW/Source/client/kelto_monitor"
samples="$root/Data/Simulator/Samples/DunmarrowPXPlus"

work=$(mktemp -d /tmp/many_units.XXXXXX)
tag="ku$$"
app="${tag}app"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  for ((k = 1; k <= count; ++k)); do ip netns del "${tag}s$k" 2>/dev/null || true; done
  ip netns del "$app" 2>/dev/null || true
  if [ "${KEEP:-0}" = 1 ]; then echo "files kept in $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT INT TERM

# The application's namespace holds a bridge; each unit's namespace is one veth pair away from it. All the
# addresses live only inside these namespaces.
address() { echo "10.213.$(($1 / 250)).$(($1 % 250 + 2))"; }
ip netns add "$app"
ip -n "$app" link set lo up
ip -n "$app" link add br0 type bridge
ip -n "$app" addr add 10.213.255.1/16 dev br0
ip -n "$app" link set br0 up
for ((k = 1; k <= count; ++k)); do
  ns="${tag}s$k"
  ip netns add "$ns"
  ip -n "$ns" link set lo up
  ip link add "${tag}v$k" type veth peer name "${tag}p$k"
  ip link set "${tag}v$k" netns "$ns"
  ip link set "${tag}p$k" netns "$app"
  ip -n "$app" link set "${tag}p$k" master br0 up
  ip -n "$ns" addr add "$(address "$k")/16" dev "${tag}v$k"
  ip -n "$ns" link set "${tag}v$k" up
done

# One working folder per unit, two levels below a folder whose Data/ is the repository's.
for ((k = 1; k <= count; ++k)); do
  unit="$work/unit$k"
  mkdir -p "$unit/run/work/cfg" "$unit/run/work/log"
  ln -s "$root/Data" "$unit/run/Data"
  cp "$samples"/*.ini "$unit/run/work/cfg/"
  sed -i -e "s/^SystemId=.*/SystemId=$k/" -e "s/^LogLevel=.*/LogLevel=1/" \
         -e "s/^CentralSystemHost=.*/CentralSystemHost=10.213.255.1/" -e "s/^CentralSystemPort=.*/CentralSystemPort=5001/" \
         -e "s/^ListeningPort=.*/ListeningPort=5000/" -e "s/^ConfigurationServerPort=.*/ConfigurationServerPort=5002/" \
         -e "s/^IP=.*/IP=$(address "$k")/" "$unit/run/work/cfg/Globals.ini"
done

# The application's configuration: every unit, polled once a second.
client="$work/client"
mkdir -p "$client/log"
{
  echo "[Global]"; echo "LogLevel=1"; echo "HistoricIncidenceSize=10"; echo "HistoricSummarySize=10"
  echo "[Units]"; echo "MonitoringPeriod=1"; echo "UnitsList=$(seq -s, 1 "$count")"
  echo "[Network]"; echo "ListeningPort=5001"; echo "Timeout=300"; echo "Retries=3"; echo "Password="
  echo "ConfigPort=5003"
  for ((k = 1; k <= count; ++k)); do
    echo "[Unit$k]"; echo "Host=$(address "$k")"; echo "Port=5000"; echo "ConfigPort=5002"
  done
} > "$client/Kelto.ini"

for ((k = 1; k <= count; ++k)); do
  (cd "$work/unit$k/run/work" && exec ip netns exec "${tag}s$k" "$simulator" DunmarrowPXPlus cfg/Globals.ini \
     cfg/Detectors.ini log/MRSimu.log persist cfg/Defaults.ini cfg/Password.ini cfg/Simulation.ini \
     >/dev/null 2>"log/stderr.txt") &
  pids+=($!)
done

# The application, with its CPU time taken from the kernel's accounting when it ends.
echo "$count units started; supervising them for $seconds s"
(cd "$client" && ip netns exec "$app" python3 - "$monitor" "$seconds" > "$client/monitor.out" 2> "$client/usage.txt" <<'PY'
import os, resource, subprocess, sys, time
start = time.monotonic()
code = subprocess.call([sys.argv[1], "Kelto.ini", "log/kelto.log", sys.argv[2]])
elapsed = time.monotonic() - start
usage = resource.getrusage(resource.RUSAGE_CHILDREN)
sys.stderr.write("%d %.3f %.3f %.3f %d\n" % (code, usage.ru_utime, usage.ru_stime, elapsed, usage.ru_maxrss))
PY
)

read -r code user system elapsed maxrss < "$client/usage.txt"
echo "application: exit $code, cpu $(python3 -c "print('%.2f' % (100 * ($user + $system) / $elapsed))") % of one core over ${elapsed} s, peak memory $((maxrss / 1024)) MB"
printf "%6s %14s %10s %10s %10s %14s\n" unit polls-answered real-time incidences summaries notifications
total_polls=0; total_events=0
for ((k = 1; k <= count; ++k)); do
  polls=$(grep -c "${POLL_PATTERN:-status query}" "$work/unit$k/run/work/log/MRSimu.log" 2>/dev/null || true)
  realtime=$(grep -c "^real-time: unit $k " "$client/monitor.out" || true)
  incidences=$(grep -c "^incidence: unit $k " "$client/monitor.out" || true)
  summaries=$(grep -c "^summary: unit $k " "$client/monitor.out" || true)
  notifications=$(grep -c "^notification: unit $k " "$client/monitor.out" || true)
  printf "%6d %14d %10d %10d %10d %14d\n" "$k" "$polls" "$realtime" "$incidences" "$summaries" "$notifications"
  total_polls=$((total_polls + polls)); total_events=$((total_events + realtime + incidences + summaries + notifications))
done
echo "all units: $total_polls status polls answered, $total_events events delivered in ${elapsed} s"
