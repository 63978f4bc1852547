# shellcheck shell=bash disable=SC2154 # $here, $pictures and $build are make-card's
# scripts/lib/make-card-folders.sh, sourced by scripts/make-card: the rules
# for the folders it reads and writes, checked before anything is built or
# written. Each check that fails says why and ends the run with status 1
# ("nothing was built and nothing was written"); a pictures folder that cannot
# be read ends it with status 2, as a wrong argument does.
#
#   pictures_folder GIVEN    prints the pictures folder, resolved; says why when
#                            GIVEN is none (missing, a file, not readable)
#   card_places              each card sent elsewhere (--windows, --web,
#                            --video): its folder and file names (card_dirs,
#                            card_names: one name, or for --video given a
#                            folder two, the video's and the GIF's, a line each)
#   check_build_folder       the build folder ($build) is not among the
#                            pictures, the pictures are not where the build
#                            writes, it holds nothing else, it can be written
#   check_card_places        each card sent elsewhere goes to a folder outside
#                            the pictures and the build's own folders, and
#                            replaces no file but a card made before
#   check_tools_build        the ordinary build, where make-card's converter is
#                            built, is not among the pictures either
#
# They read $here (the source tree), $pictures and $build (resolved) and
# card_given (option -> the path given with it, as given), and set card_dirs,
# card_names and owned (what the build writes inside the build folder).

refuse() {
  echo "make-card: $*" >&2
  echo "make-card: nothing was built and nothing was written." >&2
  exit 1
}
# within A B: A is the folder B or lies inside it (both resolved paths).
within() {
  local a=${1%/}/ b=${2%/}/
  [[ $a == "$b"* ]]
}
# The same folder by device and inode, however it is reached.
same_folder() {
  [ -d "$1" ] && [ -d "$2" ] && [ "$(stat -Lc %d:%i -- "$1")" = "$(stat -Lc %d:%i -- "$2")" ]
}

pictures_folder() {
  local given
  case "$1" in /*) given=$1 ;; *) given=./$1 ;; esac  # never CDPATH's, never "cd -"
  if [ ! -e "$given" ]; then
    if [ -L "$given" ]; then
      echo "make-card: $1 does not exist (a link to a place that is gone): give the folder that holds your pictures" >&2
    else
      echo "make-card: $1 does not exist: give the folder that holds your pictures (border.*, page1.* ...)" >&2
    fi
    exit 2
  fi
  [ -d "$given" ] || { echo "make-card: $1 is a file, not a folder: give the folder that holds your pictures" >&2; exit 2; }
  (cd -- "$given" 2>/dev/null && pwd -P) || { echo "make-card: $1 cannot be opened (no permission)" >&2; exit 2; }
}

# A card sent elsewhere is given as a folder, where it is written under its
# usual name (happy-birthday.exe, happy-birthday.html; for --video both
# happy-birthday.mp4 and happy-birthday.gif), or as the card's own file name,
# which then ends as the card's does (.exe; .html or .htm; .mp4 or .gif, which
# writes that file alone). A name with another kind's ending is a mistake, not
# a folder to make.
card_options=(--windows --web --video)
declare -A card_what=([--windows]="the folder for the Windows card" [--web]="the folder for the web card"
                      [--video]="the folder for the video card")
declare -A card_file=([--windows]=happy-birthday.exe [--web]=happy-birthday.html
                      [--video]=$'happy-birthday.mp4\nhappy-birthday.gif')
declare -A card_kind=([--windows]="a Windows program" [--web]="a web page"
                      [--video]="a video or an animated picture")
declare -A card_endings=([--windows]=".exe" [--web]=".html" [--video]=".mp4 or .gif")
# card_mark OPTION: what every card made before holds: the Windows card's
# texts; the page's pictures section's closing line, as its format's owner
# (platform/web/page_file.py) gives it; the mark bookshot writes into its GIF
# (a comment) and its MP4 (the encoder tag), as its source gives it.
card_mark() {
  case "$1" in
    --windows) echo "Zarn GL" ;;
    --web) python3 -c 'import sys; sys.path.insert(0, sys.argv[1]); from page_file import PICTURES_END; print(PICTURES_END)' \
             "$here/platform/web" ;;
    --video) sed -n 's/^const char kAnimationMark\[\] = "\(.*\)";$/\1/p' "$here/tools/bookshot/animation_mark.cpp" ;;
  esac
}
declare -A card_dirs=() card_names=()
# card_ending OPTION NAME: NAME ends as OPTION's card does.
card_ending() {
  local name=${2,,}
  case "$1" in
    --windows) [[ $name == ?*.exe ]] ;;
    --web) [[ $name == ?*.html || $name == ?*.htm ]] ;;
    --video) [[ $name == ?*.mp4 || $name == ?*.gif ]] ;;
  esac
}
card_places() {
  local option other given name
  for option in "${card_options[@]}"; do
    [ -n "${card_given[$option]:-}" ] || continue
    given=${card_given[$option]}
    [[ $given != *$'\n'* ]] || refuse "$option: a path with a line break in it cannot be a card's place; give another."
    name=$(basename -- "$given")
    if [[ $given != */ ]] && [ ! -d "$given" ] && card_ending "$option" "$name"; then
      card_dirs[$option]=$(realpath -m -- "$(dirname -- "$given")")
      card_names[$option]=$name
      continue
    fi
    for other in "${card_options[@]}"; do
      if [ "$other" != "$option" ] && [ ! -d "$given" ] && card_ending "$other" "$name"; then
        refuse "$option $given: $option writes ${card_kind[$option]} (${card_file[$option]//$'\n'/ and }), and $name is" \
               "the name of ${card_kind[$other]}; give a folder, or a name that ends in ${card_endings[$option]}."
      fi
    done
    card_dirs[$option]=$(realpath -m -- "$given")
    card_names[$option]=${card_file[$option]}
  done
}

# usable_folder WHAT DIR: DIR is a folder that can be written, or can be made
# one: not a file, nor under a file (the build would stop at its end with a
# raw mkdir message after building everything else).
usable_folder() {
  local what=$1 dir=$2 probe=$2
  if [ -e "$dir" ] || [ -L "$dir" ]; then
    [ -d "$dir" ] || refuse "$what, $dir, is a file, not a folder: give a folder (it is made if it is missing)."
    [ -w "$dir" ] || refuse "$what, $dir, cannot be written to (no permission): give another folder."
    return 0
  fi
  while [ ! -e "$probe" ] && [ ! -L "$probe" ]; do probe=$(dirname "$probe"); done
  [ -d "$probe" ] || refuse "$what, $dir, cannot be made: $probe is a file, not a folder."
  [ -w "$probe" ] || refuse "$what, $dir, cannot be made in $probe (no permission): give another folder."
}

# Where a folder outside the pictures could be, for the messages' examples.
elsewhere() { echo "$(dirname "$pictures")/$(basename "$pictures")-card"; }

# 1. The build folder must not be the pictures folder or lie inside it: by path,
# and by device and inode for every part of it that exists already.
inside_pictures() {
  local probe=$build
  within "$build" "$pictures" && return 0
  while :; do
    same_folder "$probe" "$pictures" && return 0
    [ "$probe" = / ] && return 1
    probe=$(dirname "$probe")
  done
}

check_build_folder() {
  local part name place where home ours taken
  if [ "$build" = "$pictures" ] || same_folder "$build" "$pictures"; then
    refuse "the build folder $build is your pictures folder: the build would write among your" \
           "pictures. Give a build folder outside it, e.g.: scripts/make-card $pictures $(elsewhere)"
  fi
  if inside_pictures; then
    refuse "the build folder $build lies inside your pictures folder $pictures: the build would" \
           "write among your pictures. Give a build folder outside it, e.g.: scripts/make-card $pictures $(elsewhere)"
  fi

  # 2. Inside the build folder, the pictures must not sit where the build writes:
  # its own files and folders (CMake's, bin/ for the programs, one folder for each
  # part of the source), make-card/ (the converted pictures, the lock) and
  # windows/ (the card built for Windows).
  owned=(CMakeCache.txt CMakeFiles Makefile cmake_install.cmake build.ninja .ninja_deps .ninja_log
         compile_commands.json CTestTestfile.cmake DartConfiguration.tcl Testing install_manifest.txt bin make-card
         windows)
  for part in "$here"/*/CMakeLists.txt; do owned+=("$(basename "$(dirname "$part")")"); done
  for name in "${owned[@]}"; do
    place=$(realpath -m -- "$build/$name")
    if within "$pictures" "$place" || same_folder "$pictures" "$place"; then
      if [ "$pictures" = "$place" ]; then where="is $build/$name"; else where="lies inside $build/$name"; fi
      refuse "your pictures folder $pictures $where, a folder the build writes into: the build would" \
             "write among your pictures. Move the pictures to a folder of their own, or give another build folder."
    fi
  done

  # 3. A folder that holds other things than an earlier build of this card is not
  # overwritten: CMake would write over files of the same names.
  if [ -d "$build" ]; then
    ours=0
    if [ -f "$build/CMakeCache.txt" ]; then
      home=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
      if [ -n "$home" ] && [ "$(realpath -m -- "$home")" = "$here" ]; then
        ours=1
      else
        refuse "$build holds the build of another program or source tree (${home:-unknown}); give an empty" \
               "folder or one that make-card built before."
      fi
    elif [ -f "$build/make-card/source" ] && [ ! -L "$build/make-card" ] && [ ! -L "$build/make-card/source" ] &&
         [ "$(cat "$build/make-card/source")" = "$here" ]; then
      # A build of this card that was stopped (Ctrl-C) before CMake wrote its
      # cache: what is there is its own, and the next build goes on from it.
      ours=1
    fi
    if [ "$ours" -eq 0 ]; then
      taken=()
      for name in "${owned[@]}"; do
        if [ -e "$build/$name" ] || [ -L "$build/$name" ]; then taken+=("$name"); fi
      done
      # make-card/ of a run that stopped before the build (a picture was refused) is ours.
      if [ ${#taken[@]} -eq 1 ] && [ "${taken[0]}" = make-card ] && [ -d "$build/make-card" ] &&
         [ ! -L "$build/make-card" ] &&
         [ -z "$(find "$build/make-card" -mindepth 1 -maxdepth 1 ! -name lock ! -name pictures)" ]; then
        taken=()
      fi
      if [ ${#taken[@]} -gt 0 ]; then
        refuse "$build already holds ${taken[*]}, which the build would write over; give an empty folder" \
               "or one that make-card built before."
      fi
    fi
  fi

  # 3b. It is a folder, or can be made one.
  usable_folder "the build folder" "$build"
}

# 3c. Each card sent elsewhere (--windows, --web, --video) goes to a folder of its own: never
# among the pictures, never into a folder the build writes into, and it
# replaces no file but a card made before (the card's texts are in it).
check_card_places() {
  local option dir what probe name card mark names
  for option in "${card_options[@]}"; do
    [ -n "${card_dirs[$option]:-}" ] || continue
    dir=${card_dirs[$option]}
    what=${card_what[$option]}
    probe=$dir
    while :; do
      if within "$dir" "$pictures" || same_folder "$probe" "$pictures"; then
        refuse "$what, $dir, is or lies inside your pictures folder $pictures: give a folder outside it," \
               "e.g.: $option $(elsewhere)"
      fi
      [ "$probe" = / ] && break
      probe=$(dirname "$probe")
    done
    for name in "${owned[@]}"; do
      if within "$dir" "$build/$name"; then
        refuse "$what, $dir, lies inside the build's own folder $build/$name; give another folder."
      fi
    done
    usable_folder "$what" "$dir"
    mapfile -t names <<<"${card_names[$option]}"
    for name in "${names[@]}"; do
      card=$dir/$name
      if [ -e "$card" ] || [ -L "$card" ]; then
        mark=$(card_mark "$option")
        if [ -L "$card" ] || [ ! -f "$card" ] || [ -z "$mark" ] || ! grep -qaF -- "$mark" "$card"; then
          refuse "$card is there already and is not a card made before; move it away or give another folder."
        fi
      fi
    done
  done
}

# 4. The converter comes from the ordinary build (CARD_CARDPICTURES names one
# already built, as the tests do); that build must not touch the pictures either.
# check_tools_build TOOLS_BUILD
check_tools_build() {
  if within "$pictures" "$1" || within "$1" "$pictures"; then
    refuse "your pictures folder $pictures is where make-card builds its tools ($1); move" \
           "the pictures to a folder of their own."
  fi
  usable_folder "the folder of make-card's tools" "$1"
}
