#!/usr/bin/env bash
# Runs a command with the connection of the throwaway MariaDB in its
# environment: scripts/with-mariadb-env.sh DIR command [args...]
set -euo pipefail
dir=$1; shift
if [ ! -f "$dir/env" ]; then
  echo "with-mariadb-env.sh: no test server in $dir (was the mariadb fixture started?)" >&2
  exit 1
fi
set -a
. "$dir/env"
set +a
exec "$@"
