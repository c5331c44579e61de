#!/usr/bin/env bash
# Installs, only where missing, every Debian 12 package the project needs to
# build, test, run the demo and render the window.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git python3 libssl3 tzdata
  qt6-base-dev qt6-base-dev-tools libqt6sql6-mysql libqt6sql6-sqlite libqt6sql6-odbc
  qt6-translations-l10n
  libgl-dev
  tdsodbc unixodbc
  libpugixml-dev libcrypto++-dev libmariadb-dev openssl
  libgtest-dev libgmock-dev libbenchmark-dev
  protobuf-compiler libprotobuf-dev
  mariadb-server mariadb-client galera-4 rsync iproute2
  fonts-wqy-microhei xvfb xauth
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# A system MariaDB may have been started by the package's postinst; our tests
# run their own throwaway instance and never use it.
exit 0
