#!/usr/bin/env bash
# Installs a build into a temporary prefix, checks the installed tree, then builds the example application
# against the installed library twice (pkg-config, then find_package) and runs each build once.
#     install_check.sh BUILD_FOLDER SOURCE_FOLDER
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null

for f in bin/MRSimu include/Kelto.h lib/libKelto.so lib/libKelto.so.1 lib/pkgconfig/kelto.pc \
         lib/cmake/Kelto/KeltoConfig.cmake lib/cmake/Kelto/KeltoConfigVersion.cmake \
         share/kelto/examples/kelto_monitor.c share/mrsimu/Data/Simulator/Images/Road.bmp; do
  if [ ! -e "$prefix/$f" ]; then echo "not installed: $f"; exit 1; fi
done
if ! readelf -d "$prefix/lib/libKelto.so" | grep -q 'SONAME.*\[libKelto\.so\.1\]'; then
  echo "libKelto.so has no versioned soname"; readelf -d "$prefix/lib/libKelto.so" | grep SONAME; exit 1
fi

example=$prefix/share/kelto/examples/kelto_monitor.c
# A run without a readable configuration must load the library, fail to start it and say so.
check_run() {
  local program=$1 out rc=0
  out=$(cd "$work" && "$program" "$work/none.ini" "$work/log/kelto.log" 1 2>&1) || rc=$?
  if [ "$rc" -ne 1 ] || ! grep -q "The library did not start" <<<"$out"; then
    echo "$program: exit $rc, output: $out"; exit 1
  fi
}

# pkg-config
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
flags=$(pkg-config --cflags --libs kelto)
cc -std=c99 -Wall -Wextra -Werror -o "$work/monitor_pc" "$example" $flags -Wl,-rpath,"$prefix/lib"
check_run "$work/monitor_pc"

# find_package
mkdir -p "$work/app"
cp "$example" "$work/app/"
cat > "$work/app/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(KeltoMonitor C)
find_package(Kelto 1.5 REQUIRED)
add_executable(kelto_monitor kelto_monitor.c)
set_target_properties(kelto_monitor PROPERTIES C_STANDARD 99)
target_link_libraries(kelto_monitor PRIVATE Kelto::Kelto)
CMAKE
cmake -S "$work/app" -B "$work/app/build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/app/build" >/dev/null
check_run "$work/app/build/kelto_monitor"
echo "installed tree, soname, pkg-config and find_package builds: ok"
