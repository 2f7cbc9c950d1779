#!/usr/bin/env bash
# Starts N simulated units (MRSimu DunmarrowPXPlus from the sample files), each in a network namespace of its
# own with its own address, and one application (the example kelto_monitor) supervising all of them with a
# one-second monitoring period. After SECONDS it stops everything and reports, per unit, the status polls the
# unit answered and the events the application received, and the application's share of one core and peak
# memory. Needs root (network namespaces). Everything it starts and makes is removed when it ends.
#
#     bash scripts/many_units.sh [N] [SECONDS]        (N at most 250; default 50 units for 60 s)
#
# Environment: KEEP=1 keeps the working files (their folder is printed); NO_BUILD=1 uses the release build as
# it is; UNIT_LOG_LEVEL (default 0, the level at which a unit logs every status response it sends).
#
# Status polls answered are counted twice, independently: the status responses each unit's log says it sent
# (its sender logs every response at the Verbose level), and the status responses seen on the application's
# bridge (tcpdump; installed when missing, the column shows "-" without it). The bridge also gives the time
# between two polls of a unit and the event messages each unit sent while the application ran; the events
# delivered are the lines kelto_monitor prints, by kind, and the time from an incidence's event on the bridge
# to the application's line for it is reported too.
set -euo pipefail

count=${1:-50}
seconds=${2:-60}
if ! [[ "$count" =~ ^[0-9]+$ ]] || [ "$count" -lt 1 ] || [ "$count" -gt 250 ]; then
  echo "N must be 1..250" >&2; exit 2
fi
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 5 ] || [ "$seconds" -gt 3600 ]; then
  echo "SECONDS must be 5..3600" >&2; exit 2
fi
if [ "$(id -u)" -ne 0 ]; then echo "network namespaces need root" >&2; exit 2; fi

root="$(cd "$(dirname "$0")/.." && pwd)"
if [ "${NO_BUILD:-0}" != 1 ]; then
  bash "$root/scripts/setup.sh"
  (cd "$root" && cmake --preset release >/dev/null &&
     cmake --build --preset release -j4 --target MRSimu kelto_monitor >/dev/null)
fi
command -v ip >/dev/null || apt-get install -y -qq --no-install-recommends iproute2
command -v tcpdump >/dev/null || apt-get install -y -qq --no-install-recommends tcpdump >/dev/null 2>&1 || true
simulator="$root/build/release/SW/Source/simulator/MRSimu"
monitor="$root/build/release/SW/Source/client/kelto_monitor"
samples="$root/Data/Simulator/Samples/DunmarrowPXPlus"
if [ ! -x "$simulator" ] || [ ! -x "$monitor" ]; then echo "MRSimu or kelto_monitor is not built" >&2; exit 1; fi

# Every unit holds a camera pool of 37 frames of 640 x 480 x 3 bytes and its working buffers: about 65 MB
# resident (measured).
need_mb=$((count * 70 + 512))
available_mb=$(awk '/^MemAvailable:/ { print int($2 / 1024) }' /proc/meminfo)
if [ "$available_mb" -lt "$need_mb" ]; then
  echo "$count units need about $need_mb MB; $available_mb MB available" >&2; exit 1
fi

work=$(mktemp -d /tmp/many_units.XXXXXX)
tag="ku$$"
app="${tag}app"
pids=()
capture_pid=""
app_pid=""
cleanup() {
  trap - EXIT INT TERM
  set +e
  [ -n "$capture_pid" ] && kill "$capture_pid" 2>/dev/null
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  # An orderly end takes well under a second; a unit still there after 15 s is killed.
  for ((i = 0; i < 150; ++i)); do
    alive=0
    for pid in "${pids[@]}" $capture_pid $app_pid; do kill -0 "$pid" 2>/dev/null && alive=1; done
    [ "$alive" = 0 ] && break
    sleep 0.1
  done
  for pid in "${pids[@]}" $capture_pid $app_pid; do kill -9 "$pid" 2>/dev/null; done
  for pid in "${pids[@]}" $capture_pid $app_pid; do wait "$pid" 2>/dev/null; done
  for ((k = 1; k <= count; ++k)); do ip netns del "${tag}s$k" 2>/dev/null; done
  ip netns del "$app" 2>/dev/null
  if [ "${KEEP:-0}" = 1 ]; then echo "files kept in $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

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

# One working folder per unit (run/work), two levels below a folder whose Data/ is the repository's. The unit
# listens on 5000 on every address of its namespace and sends its events to the application's 5001.
for ((k = 1; k <= count; ++k)); do
  unit="$work/unit$k"
  mkdir -p "$unit/run/work/cfg" "$unit/run/work/log"
  ln -s "$root/Data" "$unit/Data"
  cp "$samples"/*.ini "$unit/run/work/cfg/"
  sed -i -e "s/^SystemId=.*/SystemId=$k/" -e "s/^LogLevel=.*/LogLevel=${UNIT_LOG_LEVEL:-0}/" \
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

# The status queries and responses and the events on the bridge, headers only (first fragments; the message
# type is the little-endian 16-bit field at byte 9 of the frame: 34 the status query, 66 its response, 0 to 4
# the events).
if command -v tcpdump >/dev/null; then
  ip netns exec "$app" tcpdump -i br0 -n -Z root -s 96 -U --immediate-mode -w "$client/status.pcap" \
    'udp and (ip[6:2] & 0x1fff) = 0 and udp[18] = 0 and (udp[17] = 34 or udp[17] = 66 or udp[17] < 5)' 2>"$client/tcpdump.txt" &
  capture_pid=$!
fi

# The application first, so that the units' start-up notifications find it listening; its CPU time is taken
# from the kernel's accounting when it ends, and it is killed if it has not ended 60 s after its time.
cat > "$work/wrapper.py" <<'PY'
import resource, signal, subprocess, sys, threading, time
# Every line the application prints gets the wall-clock time at which it arrived in front of it.
start = time.monotonic()
child = subprocess.Popen([sys.argv[1], "Kelto.ini", "log/kelto.log", sys.argv[2]], stdout=subprocess.PIPE)
signal.signal(signal.SIGTERM, lambda number, frame: child.terminate())
def copy():
    for line in child.stdout:
        sys.stdout.write("%.3f %s" % (time.time(), line.decode(errors="replace")))
        sys.stdout.flush()
reader = threading.Thread(target=copy, daemon=True)
reader.start()
try:
    code = child.wait(timeout=int(sys.argv[2]) + 60)
except subprocess.TimeoutExpired:
    child.kill()
    child.wait()
    code = 124
end = time.time()
elapsed = time.monotonic() - start
reader.join(5)
usage = resource.getrusage(resource.RUSAGE_CHILDREN)
sys.stderr.write("%d %.3f %.3f %.3f %d %.3f\n" % (code, usage.ru_utime, usage.ru_stime, elapsed, usage.ru_maxrss, end))
PY
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
(cd "$client" && exec ip netns exec "$app" python3 "$work/wrapper.py" "$monitor" "$seconds" \
   > "$client/monitor.out" 2> "$client/usage.txt") &
app_pid=$!
for ((i = 0; i < 300; ++i)); do
  grep -q "System: Initialized" "$client/log/kelto.log" 2>/dev/null && break
  kill -0 "$app_pid" 2>/dev/null || { echo "the application did not start: see $client/log/kelto.log" >&2; exit 1; }
  sleep 0.1
done

for ((k = 1; k <= count; ++k)); do
  (cd "$work/unit$k/run/work" && exec ip netns exec "${tag}s$k" "$simulator" DunmarrowPXPlus cfg/Globals.ini \
     cfg/Detectors.ini log/MRSimu.log persist cfg/Defaults.ini cfg/Password.ini cfg/Simulation.ini \
     >"log/stdout.txt" 2>/dev/null) &
  pids+=($!)
done
# Every unit up (its configuration server initialised); at most 120 s.
started=0
for ((i = 0; i < 1200; ++i)); do
  started=$(cat "$work"/unit*/run/work/log/MRSimu.log 2>/dev/null | grep -c "ConfigServer: Initialized" || true)
  [ "$started" -ge "$count" ] && break
  sleep 0.1
done
echo "$started of $count units up $((i / 10)).$((i % 10)) s after the application; it supervises them for $seconds s" \
     "from its start"
wait "$app_pid" || true
app_pid=""
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

# The units' own CPU time and memory, read while they still run; then the units stop at once, so that what
# they log and send afterwards (retries of events the application no longer acknowledges) is not counted.
ticks=$(getconf CLK_TCK)
units_cpu=0; units_rss=0
for pid in "${pids[@]}"; do
  if [ -r "/proc/$pid/stat" ]; then
    read -r u s < <(awk '{ sub(/^.*\) /, ""); print $12, $13 }' "/proc/$pid/stat")
    units_cpu=$((units_cpu + u + s))
    units_rss=$((units_rss + $(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")))
  fi
done
for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
pids=()
# Per unit address: status responses, and distinct event messages (by kind) with their datagrams, on the bridge.
if [ -n "$capture_pid" ]; then
  sleep 1; kill "$capture_pid" 2>/dev/null || true; wait "$capture_pid" 2>/dev/null || true; capture_pid=""
  read -r _ _ _ _ _ app_end < "$client/usage.txt" || app_end=0
  python3 - "$client/status.pcap" "$app_end" "$client/monitor.out" > "$client/wire.txt" 2> "$client/latency.txt" <<'PY'
import collections, re, struct, sys
data = open(sys.argv[1], "rb").read()
end = float(sys.argv[2]) if float(sys.argv[2]) > 0 else float("inf")
first_seen = {}
responses = collections.Counter(); events = collections.defaultdict(set); datagrams = collections.Counter()
queries = collections.defaultdict(list)
offset = 24
while offset + 16 <= len(data):
    seconds, micros, caplen = struct.unpack_from("<III", data, offset)
    packet = data[offset + 16:offset + 16 + caplen]
    offset += 16 + caplen
    if seconds + micros / 1e6 > end:  # after the application ended
        break
    if len(packet) < 14 + 20 + 8 + 17 or packet[12:14] != b"\x08\x00":
        continue
    ihl = (packet[14] & 15) * 4
    source = ".".join(str(b) for b in packet[26:30])
    frame = packet[14 + ihl + 8:]
    kind, ident = struct.unpack_from("<H", frame, 9)[0], struct.unpack_from("<I", frame, 13)[0]
    if source == "10.213.255.1":
        if kind == 34:
            queries[".".join(str(b) for b in packet[30:34])].append(seconds + micros / 1e6)
        continue
    if kind == 66:
        responses[source] += 1
    elif kind < 5:
        events[source].add((kind, ident)); datagrams[source] += 1
        first_seen.setdefault((source, kind, ident), seconds + micros / 1e6)
def period(times):
    return "%.2f" % ((times[-1] - times[0]) / (len(times) - 1)) if len(times) > 1 else "-"
for source in set(responses) | set(events) | set(queries):
    kinds = collections.Counter(kind for kind, _ in events[source])
    print(source, responses[source], len(events[source]), datagrams[source], kinds[4], kinds[3], kinds[2], kinds[1], kinds[0],
          period(queries[source]))
# Incidence delivery time: from the event's first datagram on the bridge to the application's line, the n-th
# incidence a unit sent matched with the n-th the application printed for that unit.
sent = collections.defaultdict(list)
for (source, kind, ident), when in first_seen.items():
    if kind == 3:
        sent[source].append(when)
printed = collections.defaultdict(list)
for line in open(sys.argv[3], errors="replace"):
    match = re.match(r"([0-9.]+) incidence: unit ([0-9]+) ", line)
    if match:
        k = int(match.group(2))
        printed["10.213.%d.%d" % (k // 250, k % 250 + 2)].append(float(match.group(1)))
delays = sorted(p - s for source in sent for s, p in zip(sorted(sent[source]), printed[source]))
if delays:
    pick = lambda q: delays[min(len(delays) - 1, int(q * len(delays)))]
    sys.stderr.write("incidence delivery (event on the bridge to the application's line) over %d incidences: "
                     "median %.2f s, 90th percentile %.2f s, max %.2f s\n" % (len(delays), pick(0.5), pick(0.9), delays[-1]))
PY
fi

read -r code user system elapsed maxrss _ < "$client/usage.txt" || { echo "the application did not run" >&2; exit 1; }
echo "application: exit $code, cpu $(python3 -c "print('%.2f' % (100 * ($user + $system) / $elapsed))") % of one core" \
     "(user $user s, system $system s) over $elapsed s, peak memory $((maxrss / 1024)) MB"
echo "units: $(python3 -c "print('%.1f' % (100 * $units_cpu / $ticks / $elapsed))") % of one core together" \
     "($(python3 -c "print('%.2f' % (100 * $units_cpu / $ticks / $elapsed / $count))") % each), resident memory" \
     "$((units_rss / 1024)) MB together; load average $load_before before, $load_after after ($(nproc) cores)"
echo "status polls: queried and answered from each unit's log, on-wire the status responses seen on the bridge,"
echo "period the mean time (s) between two status queries to the unit;"
echo "events: sent the distinct event messages a unit put on the bridge while the application ran (datagrams with"
echo "retries in brackets),"
echo "then what the application printed, by kind"
printf "%5s %7s %8s %7s %7s %12s %9s %10s %9s %13s %6s\n" unit queried answered on-wire period sent real-time \
       incidences summaries notifications inputs
total_polls=0; total_wire=0; total_sent=0; total_events=0
for ((k = 1; k <= count; ++k)); do
  log="$work/unit$k/run/work/log/MRSimu.log"
  queried=$(cat "$log".old "$log" 2>/dev/null | grep -c "'MT_STATUS_QUERY'" || true)
  polls=$(cat "$log".old "$log" 2>/dev/null | grep -c "'MT_STATUS_RESPONSE'" || true)
  on_wire="-"; sent="-"; every="-"
  if [ -s "$client/wire.txt" ]; then
    read -r _ on_wire distinct datagrams _ _ _ _ _ every < <(grep "^$(address "$k") " "$client/wire.txt" ||
                                                             echo "x 0 0 0 0 0 0 0 0 -")
    sent="$distinct ($datagrams)"
    total_wire=$((total_wire + on_wire)); total_sent=$((total_sent + distinct))
  fi
  realtime=$(grep -c "^[0-9.]* real-time: unit $k " "$client/monitor.out" || true)
  incidences=$(grep -c "^[0-9.]* incidence: unit $k " "$client/monitor.out" || true)
  summaries=$(grep -c "^[0-9.]* summary: unit $k " "$client/monitor.out" || true)
  notifications=$(grep -c "^[0-9.]* notification: unit $k " "$client/monitor.out" || true)
  inputs=$(grep -c "^[0-9.]* input: unit $k " "$client/monitor.out" || true)
  printf "%5d %7d %8d %7s %7s %12s %9d %10d %9d %13d %6d\n" "$k" "$queried" "$polls" "$on_wire" "$every" "$sent" "$realtime" \
         "$incidences" "$summaries" "$notifications" "$inputs"
  total_polls=$((total_polls + polls))
  total_events=$((total_events + realtime + incidences + summaries + notifications + inputs))
done
echo "all units: $total_polls status polls answered ($total_wire seen on the bridge); $total_sent events sent," \
     "$total_events delivered, in $elapsed s"
kinds() { echo "real-time $1, incidences $2, summaries $3, notifications $4, inputs $5"; }
echo "events delivered by kind: $(kinds "$(grep -c '^[0-9.]* real-time: ' "$client/monitor.out" || true)" \
     "$(grep -c '^[0-9.]* incidence: ' "$client/monitor.out" || true)" "$(grep -c '^[0-9.]* summary: ' "$client/monitor.out" || true)" \
     "$(grep -c '^[0-9.]* notification: ' "$client/monitor.out" || true)" "$(grep -c '^[0-9.]* input: ' "$client/monitor.out" || true)")"
if [ -s "$client/wire.txt" ]; then
  echo "events sent by kind:      $(awk '{ r += $5; i += $6; s += $7; n += $8; p += $9 } END { print r, i, s, n, p }' \
       "$client/wire.txt" | { read -r r i s n p; kinds "$r" "$i" "$s" "$n" "$p"; })"
fi
[ -s "$client/latency.txt" ] && cat "$client/latency.txt"
echo "warnings and errors: application log $(cat "$client"/log/kelto.log* | grep -c '| Warning  |\|| Error    |' || true)," \
     "units' logs $(cat "$work"/unit*/run/work/log/MRSimu.log* | grep -c '| Warning  |\|| Error    |' || true)"
