#!/usr/bin/env bash
# Rebuilds the archives of the sample file area examples/DL20 from the texts under
# examples/texts, with the project's own fixture generator. The archives are committed, so
# the demo needs no program that can create these formats; run this after changing a text.
# Usage: tools/make-examples.sh PATH/TO/vz-fixtures
set -euo pipefail
gen=$(realpath "${1:?usage: make-examples.sh PATH/TO/vz-fixtures}")
cd "$(dirname "$0")/../examples/texts"
out=../DL20

# One line per archive: its name in the file area, its format, then the stored members as
# NAME=FILE (a stored name with a folder shows that extraction is flat).
while read -r archive format members; do
  case "$archive" in ''|'#'*) continue ;; esac
  # shellcheck disable=SC2086  # the members are separate words on purpose
  "$gen" "$format" "$out/$archive" $members
done <<'ARCHIVES'
ASTROCLK.ZIP zip ASTROCLK.DOC=ASTROCLK/ASTROCLK.DOC
BBSLIST.ZIP  zip BBSLIST.TXT=BBSLIST/BBSLIST.TXT
TERMCOLR.ZIP zip TERMCOLR.DOC=TERMCOLR/TERMCOLR.DOC
STARMAP.ZIP  zip README.TXT=STARMAP/README.TXT STARMAP.EXE=STARMAP/STARMAP.EXE ZEDA.SDI=STARMAP/ZEDA.SDI
TIDES.ARJ    arj ORDER.TXT=TIDES/ORDER.TXT TIDES.DOC=TIDES/TIDES.DOC
ORBIT.LZH    lzh DOCS/ORBIT.TXT=ORBIT/DOCS/ORBIT.TXT ELEMENTS.DAT=ORBIT/ELEMENTS.DAT
FIDDLE.ARC   arc README.1ST=FIDDLE/README.1ST TUNES.DAT=FIDDLE/TUNES.DAT
CHESSPB.PAK  pak CHESS.MAN=CHESSPB/CHESS.MAN FILES.LST=CHESSPB/FILES.LST
LOTTO.HYP    hyp NUMBERS.TXT=LOTTO/NUMBERS.TXT
KITCHEN.ZOO  zoo RECIPES.DOC=KITCHEN/RECIPES.DOC
PALETTE.ZIP  zip PALEDIT.EXE=PALETTE/PALEDIT.EXE PALETTE.PAL=PALETTE/PALETTE.PAL
FONTS.zip    zip FONTS.TXT=FONTS/FONTS.TXT
ARCHIVES
