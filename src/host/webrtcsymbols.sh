#!/bin/sh
# webrtcsymbols.sh OUT LIBWEBRTC.a DIR
# From the symbols our archives under DIR use (the table module links most of them), writes
# OUT.ld, a linker script that makes the program take in every libwebrtc symbol among them, and
# OUT.dynamic, the dynamic list of those the program exports to the module (it exports nothing
# else).
set -eu
out=$1
webrtc=$2
dir=$3
tmp=$out.tmp
nm -g --defined-only --format=posix "$webrtc" 2>/dev/null | awk 'NF >= 2 && $2 ~ /^[TDBRVWu]$/ { print $1 }' | sort -u > "$tmp.defined"
find "$dir" -name 'lib*.a' -exec nm -u --format=posix {} + 2>/dev/null | awk 'NF >= 2 && $2 ~ /^[Uw]$/ { print $1 }' | sort -u > "$tmp.used"
{
  echo "/* Generated: the libwebrtc symbols the table module uses. */"
  comm -12 "$tmp.defined" "$tmp.used" | sed 's/.*/EXTERN(&)/'
} > "$tmp.ld"
{
  echo "{"
  sed 's/.*/  "&";/' "$tmp.used"
  echo "};"
} > "$tmp.dynamic"
rm -f "$tmp.defined" "$tmp.used"
mv "$tmp.ld" "$out.ld"
mv "$tmp.dynamic" "$out.dynamic"
