#!/usr/bin/env bash
# cardpictures_test.sh CARDPICTURES: the checks a folder of pictures goes
# through before a card is built from it, one named case a row.
set -uo pipefail
tool=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
passed=0

# run_case NAME EXPECTED_STATUS EXPECTED_TEXT SETUP...
# Makes a fresh folder of the standard pictures, applies SETUP in it, runs the
# tool and checks its exit status and that its output contains EXPECTED_TEXT.
run_case() {
  local name=$1 status=$2 text=$3
  shift 3
  local src="$work/$name/src" out="$work/$name/out"
  mkdir -p "$out"
  "$here/make_pictures.sh" "$src"
  (cd "$src" && eval "$*")
  local output
  output=$("$tool" "$src" "$out" 2>&1)
  local got=$?
  if [ "$got" -ne "$status" ] || [[ "$output" != *"$text"* ]]; then
    echo "FAIL $name: status $got (wanted $status), output:"
    echo "$output" | sed 's/^/    /'
    failures=$((failures + 1))
  else
    passed=$((passed + 1))
  fi
}

run_case three_pages_fine          0 "3 of 5 pages; the book leaves the missing ones out" true
run_case missing_border            1 "has no border picture"          rm border.bmp
run_case no_pages                  1 "has no pages"                    rm page1.png page2.tif page3.JPG
run_case unreadable_page           1 "cannot read $work/unreadable_page/src/page2.tif" "echo not-a-tiff > page2.tif"
run_case truncated_border          1 "cannot read $work/truncated_border/src/border.bmp" "head -c 100 border.bmp > b && mv b border.bmp"
run_case first_page_too_wide       1 "page1.png is 251 x 300, but the first page must fit half the border" \
  "convert -size 251x300 xc:red PNG24:page1.png"
run_case first_page_too_high       1 "page1.png is 200 x 401" "convert -size 200x401 xc:red PNG24:page1.png"
run_case first_page_exactly_fits   0 "" "convert -size 250x400 xc:red PNG24:page1.png"
run_case later_first_page_checked  1 "page2.tif is 300 x 300" "rm page1.png; convert -size 300x300 xc:lime -compress none page2.tif"
run_case border_too_large_warns    0 "warning: $work/border_too_large_warns/src/border.bmp is 1281 x 400" \
  "convert -size 1281x400 xc:blue -type truecolor BMP3:border.bmp"
run_case two_borders               1 "keep only one" "convert -size 500x400 xc:blue PNG24:border.png"
run_case unsupported_format_ignored 1 "has no pages" "rm page1.png page2.tif page3.JPG; convert -size 200x300 xc:red page1.gif"

# What a good run writes: 8-bit RGB PNGs named for their roles, nothing for a missing page.
out="$work/three_pages_fine/out"
for f in border page1 page2 page3; do
  if [ "$(identify -format '%m %[channels] %z' "$out/$f.png" 2>/dev/null)" != "PNG srgb 8" ]; then
    echo "FAIL written_pictures: $f.png is not an 8-bit RGB PNG"
    failures=$((failures + 1))
  fi
done
if [ -e "$out/page4.png" ]; then
  echo "FAIL written_pictures: a page4.png was written for a missing page"
  failures=$((failures + 1))
fi

echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
