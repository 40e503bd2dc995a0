#!/usr/bin/env bash
# Installs the Debian packages the build needs when any of them is missing.
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          libvorbis-dev libogg-dev libmojoshader-dev liblz4-dev libpng-dev libegl-dev libgl-dev libegl-mesa0
          libgl1-mesa-dri libsdl2-dev libavformat-dev libavcodec-dev libswscale-dev libswresample-dev
          libavutil-dev libfreetype-dev fonts-dejavu-core ccache lld python3 "$@")
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
