#!/bin/sh
# Installs those of the named Debian packages that are missing, with
# apt-get: directly as root, through sudo otherwise. Without either it says
# exactly what to install and fails.
#
#   sh tools/install-missing.sh PACKAGE...
set -eu

missing=""
for package in "$@"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing="$missing $package"
done
missing=${missing# }
[ -n "$missing" ] || exit 0

cannot_install() {
  echo "Missing Debian packages: $missing" >&2
  echo "Install them as root, then run the command again:" >&2
  echo "  apt-get update && apt-get install --no-install-recommends $missing" >&2
  exit 1
}

if [ "$(id -u)" -eq 0 ]; then
  as_root=""
elif command -v sudo >/dev/null 2>&1; then
  as_root="sudo"
else
  cannot_install
fi

echo "installing: $missing"
# apt's own output goes to a log, shown when it fails.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# shellcheck disable=SC2086  # one word per package
if ! { $as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq &&
       $as_root env DEBIAN_FRONTEND=noninteractive \
         apt-get install -y -qq --no-install-recommends $missing; } >"$log" 2>&1; then
  cat "$log" >&2
  cannot_install
fi
