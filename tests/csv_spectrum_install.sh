#!/usr/bin/env bash
# Installs csv-spectrum, the peer suite of CSV files and their records as
# JSON, with npm into DIR (DIR/node_modules/csv-spectrum), unless that
# version is there. Fails, saying why, when npm is missing or cannot reach
# the registry: the suite is then not run, and the test run is not green.
#   tests/csv_spectrum_install.sh DIR
set -euo pipefail
dir=${1:?usage: csv_spectrum_install.sh DIR}
version=2.0.0
package=$dir/node_modules/csv-spectrum
if [[ -f $package/package.json ]] && grep -q "\"version\": \"$version\"" "$package/package.json"; then
  exit 0
fi
if ! command -v npm > /dev/null; then
  echo "csv_spectrum_install.sh: npm is not installed (on Debian: apt-get install npm)" >&2
  exit 1
fi
mkdir -p "$dir"
if ! npm install --no-save --no-package-lock --no-audit --no-fund --prefix "$dir" \
  "csv-spectrum@$version" >&2; then
  echo "csv_spectrum_install.sh: npm could not install csv-spectrum@$version from its registry;" \
    "the peer CSV suite is not run" >&2
  exit 1
fi
if [[ ! -d $package/csvs || ! -d $package/json ]]; then
  echo "csv_spectrum_install.sh: $package has no csvs/ and json/" >&2
  exit 1
fi
