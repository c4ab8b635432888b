#!/usr/bin/env bash
# usage: installed.sh BUILD_DIR PYTHON CMAKE CXX_COMPILER NINJA [VARIABLE=VALUE...]
# Installs BUILD_DIR into a temporary prefix and moves the prefix elsewhere, so that only relative
# run paths can find its libraries. Then, in an environment that names only the prefix, runs the
# example on a ball, and builds and runs a program over the installed CMake package. Those two also
# get the variables given, and the sanitizers' options of the caller and its choice of VTK's loops.
set -euo pipefail
build=$1 python=$2 cmake=$3 compiler=$4 ninja=$5
shift 5
runtime=("$@")
for variable in ASAN_OPTIONS TSAN_OPTIONS VTK_SMP_BACKEND_IN_USE; do
  if [[ -v $variable ]]; then runtime+=("$variable=${!variable}"); fi
done
here=$(cd "$(dirname "$0")" && pwd)
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT

"$cmake" --install "$build" --prefix "$folder/installed" >/dev/null
mv "$folder/installed" "$folder/prefix"
prefix=$folder/prefix
cd "$folder"
plain=(env -i "PATH=/usr/bin:/bin" "HOME=$folder" LANG=C.UTF-8)

"${plain[@]}" "${runtime[@]}" "PYTHONPATH=$prefix/lib/python2.7/site-packages" \
  "$python" -B "$here/analysis.py" "$here/../../examples" "$prefix" "$build" "$folder/analysis"

"${plain[@]}" "$cmake" -S "$here/consumer" -B "$folder/consumer" -G Ninja -DCMAKE_MAKE_PROGRAM="$ninja" \
  -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
"${plain[@]}" "$cmake" --build "$folder/consumer" >/dev/null
"${plain[@]}" "${runtime[@]}" "$folder/consumer/quadrature"
