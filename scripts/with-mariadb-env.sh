#!/usr/bin/env bash
# Runs a command with the connection of a throwaway MariaDB in its
# environment:
#
#   scripts/with-mariadb-env.sh [--as NAME] DIR command [args...]
#
# The variables are OLVEK_TEST_MYSQL_HOST, _PORT, _USER, _PASSWORD and
# _SOCKET; with --as NAME they are OLVEK_TEST_<NAME>_HOST and so on, so that
# a command can be handed two servers by calling this script twice. Without
# --as, the client library's MYSQL_UNIX_PORT names the server's socket too,
# so that the host "localhost" reaches it.
set -euo pipefail
prefix=OLVEK_TEST_MYSQL_
if [ "${1:-}" = --as ]; then
  prefix=OLVEK_TEST_$2_
  shift 2
fi
dir=$1; shift
if [ ! -f "$dir/env" ]; then
  echo "with-mariadb-env.sh: no test server in $dir (was the mariadb fixture started?)" >&2
  exit 1
fi
while IFS='=' read -r name value; do
  export "${prefix}${name#OLVEK_TEST_MYSQL_}=$value"
done <"$dir/env"
if [ "$prefix" = OLVEK_TEST_MYSQL_ ]; then
  export MYSQL_UNIX_PORT=$OLVEK_TEST_MYSQL_SOCKET
fi
exec "$@"
