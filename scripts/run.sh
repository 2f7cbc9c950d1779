#!/usr/bin/env bash
# Builds MRSimu (release preset) and runs it in the foreground as one simulated unit, from a working
# folder two levels below the repository root (run/<product>/), so that the data folder
# ../../Data/Simulator/ is the repository's. The sample files are copied there once; later runs keep
# the copies a user has edited unless --reset is given. Ctrl-C ends the unit as a reboot would.
#
#     bash scripts/run.sh [--product NAME] [--reset] [--no-build]
set -euo pipefail

usage() {
  echo "usage: bash scripts/run.sh [--product TenbrookeMR|TenbrookeMRPlus|DunmarrowPX|DunmarrowPXPlus] [--reset] [--no-build]"
}

product=DunmarrowPXPlus
reset=0
build=1
while [ $# -gt 0 ]; do
  case "$1" in
    --product) [ $# -ge 2 ] || { usage >&2; exit 2; }; product="$2"; shift 2 ;;
    --product=*) product="${1#--product=}"; shift ;;
    --reset) reset=1; shift ;;
    --no-build) build=0; shift ;;
    -h|--help) usage; exit 0 ;;
    *) echo "unknown option: $1" >&2; usage >&2; exit 2 ;;
  esac
done

case "$product" in
  TenbrookeMR|TenbrookeMRPlus|DunmarrowPX|DunmarrowPXPlus) ;;
  *) echo "unknown product type: $product" >&2; usage >&2; exit 2 ;;
esac

root="$(cd "$(dirname "$0")/.." && pwd)"
samples="$root/Data/Simulator/Samples/$product"
work="$root/run/$product"
program="$root/build/release/SW/Source/simulator/MRSimu"

if [ "$build" -eq 1 ]; then
  bash "$root/scripts/setup.sh"
  (cd "$root" && cmake --preset release >/dev/null && cmake --build --preset release --target MRSimu)
fi
[ -x "$program" ] || { echo "MRSimu is not built: $program" >&2; exit 1; }

mkdir -p "$work/cfg" "$work/log"
for name in Globals.ini Detectors.ini Defaults.ini Password.ini Simulation.ini; do
  if [ "$reset" -eq 1 ] || [ ! -e "$work/cfg/$name" ]; then
    cp "$samples/$name" "$work/cfg/$name"
  fi
done
# They hold the pass phrase and the configuration password.
chmod 600 "$work/cfg/Globals.ini" "$work/cfg/Password.ini"

# The value of a key in a section of an INI file.
setting() {
  awk -F= -v section="[$2]" -v key="$3" '
    /^[ \t]*\[/ { inside = ($0 ~ "^[ \t]*" "\\" section) ; next }
    inside { k = $1; gsub(/[ \t]/, "", k); if (k == key) { v = substr($0, index($0, "=") + 1); gsub(/^[ \t]+|[ \t\r]+$/, "", v); print v; exit } }
  ' "$1"
}
globals="$work/cfg/Globals.ini"
echo "MRSimu $product in $work"
echo "  unit listens for queries on      udp $(setting "$globals" Communications ListeningPort)"
echo "  events go to the central system  udp $(setting "$globals" Communications CentralSystemHost):$(setting "$globals" Communications CentralSystemPort)"
echo "  configuration server             udp $(setting "$globals" Communications ConfigurationServerPort)"
echo "  unit identifier $(setting "$globals" Global SystemId); Ctrl-C ends the run"

cd "$work"
exec "$program" "$product" cfg/Globals.ini cfg/Detectors.ini log/MRSimu.log persist cfg/Defaults.ini \
  cfg/Password.ini cfg/Simulation.ini
