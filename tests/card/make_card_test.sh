#!/usr/bin/env bash
# make_card_test.sh REPO CARDPICTURES: builds a whole card from a small folder of
# generated pictures with scripts/make-card, then draws it with that card's own
# bookshot and checks that every picture shows where the layout puts it.
set -euo pipefail
repo=$1
export CARD_CARDPICTURES=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$here/make_pictures.sh" "$work/pictures"
"$repo/scripts/make-card" "$work/pictures" "$work/card" > "$work/make-card.log" 2>&1 || {
  cat "$work/make-card.log"; exit 1; }
test -x "$work/card/bin/happy-birthday"

"$work/card/bin/bookshot" --out "$work/opening.png"
"$work/card/bin/bookshot" --page 2 --out "$work/last.png"
/usr/bin/python3 "$here/check_layout.py" "$work/opening.png" "$work/last.png"
