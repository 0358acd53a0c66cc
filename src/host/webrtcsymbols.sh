#!/bin/sh
# webrtcsymbols.sh OUT.ld LIBWEBRTC.a ARCHIVE...
# Writes a linker script that makes the program take in every libwebrtc symbol the archives use.
set -eu
out=$1
webrtc=$2
shift 2
tmp=$out.tmp
nm -g --defined-only --format=posix "$webrtc" 2>/dev/null | awk 'NF >= 2 && $2 ~ /^[TDBRVWu]$/ { print $1 }' | sort -u > "$tmp.defined"
nm -u --format=posix "$@" 2>/dev/null | awk 'NF >= 2 && $2 == "U" { print $1 }' | sort -u > "$tmp.used"
{
  echo "/* Generated: the libwebrtc symbols the table module uses. */"
  comm -12 "$tmp.defined" "$tmp.used" | sed 's/.*/EXTERN(&)/'
} > "$tmp"
rm -f "$tmp.defined" "$tmp.used"
mv "$tmp" "$out"
