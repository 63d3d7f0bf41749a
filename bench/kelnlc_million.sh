#!/bin/sh
# Times kelnlc on a generated nodelist of a million node lines, beside a
# plain line count of the same file; its resident size should stay small
# whatever the nodelist's size, since only the current line is held.
# Usage: bench/kelnlc_million.sh build/nodelist/kelnlc
set -e
kelnlc=$(realpath "${1:?path to kelnlc}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
awk 'BEGIN {
  for (z = 1; z <= 4; z++) {
    printf "Zone,%d,Zone_%d,Somewhere,Sysop_Name,-Unpublished-,300,CM\r\n", z, z
    for (h = 100; h < 350; h++) {
      printf "Host,%d,Net_%d,City,Sysop_Name,7-495-555-1234,300,CM,IBN\r\n", h, h
      for (n = 1; n < 1000; n++)
        printf ",%d,Node_%d,City_Name,Sysop_Name,7-495-555-1234,300,CM,XA,V34,IBN\r\n", n, n
    }
  }
}' > NODELIST.001
echo "NODELIST NODELIST.001" > kelnlc.ctl
echo "wc -l:";  time wc -l NODELIST.001 > /dev/null
echo "kelnlc:"; time "$kelnlc" > /dev/null
echo "records: $(($(stat -c %s kelvane.ndx) / 8))"
