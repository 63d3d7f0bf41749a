#!/usr/bin/env bash
# tools/check-layers over a small tree: downward includes pass, an upward
# one in a folder or in its tests fails and is named.
set -euo pipefail
project=$(cd "$(dirname "$0")/.." && pwd)
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
cp "$project/README.md" "$tree/"
mkdir -p "$tree/common" "$tree/message" "$tree/tests/outbound"
printf '#include "common/fields.h"\n#include <cstdio>\n' >"$tree/message/ok.cc"
"$project/tools/check-layers" "$tree"

printf '#include "common/fields.h"\n#include "tracker/scan.h"\n' >"$tree/common/planted.cc"
printf '#include "tests/script/script_fixture.h"\n' >"$tree/tests/outbound/planted_test.cc"
if output=$("$project/tools/check-layers" "$tree"); then
  echo "upward includes passed"; exit 1
fi
expected="common/planted.cc:2: includes tracker/scan.h, a layer above common/
tests/outbound/planted_test.cc:1: includes tests/script/script_fixture.h, a layer above outbound/"
[ "$output" = "$expected" ] || { printf 'got:\n%s\n' "$output"; exit 1; }
