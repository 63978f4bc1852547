# shellcheck shell=bash
# scripts/lib/cross-libs.sh, sourced by scripts/web-libs, scripts/windows-libs
# and scripts/fuzz-libs: what those three share in building a set of static
# libraries from Debian's source packages into a prefix outside the checkout.
#
#   libs_key FILE...        the set's key: a checksum of the calling script,
#                           this file and FILE... (toolchain files, the
#                           configuration files kept in the tree), and of
#                           $libs_key_text (a compiler's version, say)
#   libs_have PREFIX KEY    true when PREFIX holds a finished set of that key
#   libs_lock PREFIX        waits until no other run builds PREFIX (the lock
#                           is PREFIX.lock, held until the script ends)
#   libs_workspace PREFIX   a work folder beside PREFIX ($libs_work, gone when
#                           the script ends, even when it is stopped), with the
#                           staging prefix $libs_staging and the log $libs_log
#   libs_fetch PACKAGE      a source package as Debian has it, unpacked into
#                           $libs_work/src-PACKAGE and named in
#                           $libs_staging/SOURCES
#   libs_install PREFIX KEY the staging prefix becomes PREFIX: the paths in its
#                           package files are made PREFIX's, it is marked
#                           finished with KEY, and it takes PREFIX's place in
#                           one rename
#   libs_need GROUP TOOL... ends the run when a TOOL is missing, naming the
#                           group of scripts/install-deps that installs it
#   libs_fail MESSAGE       says MESSAGE and the end of the log, and ends the run
#
# So a failed or stopped run never leaves half a prefix behind, and two runs
# never build the same prefix at once: the second waits and then finds it done.
# Messages go to stderr (fuzz-libs prints its prefix on stdout) and begin with
# $libs_name, the calling script's name.

libs_name=$(basename "$0")
libs_say() { echo "$libs_name: $*" >&2; }

libs_fail() {
  if [ -s "${libs_log:-}" ]; then
    libs_say "$*; the end of the log:"
    tail -n 30 "$libs_log" >&2
  else
    libs_say "$*"
  fi
  exit 1
}

libs_need() {
  local group=$1 tool
  shift
  for tool in "$@"; do
    command -v "$tool" >/dev/null || libs_fail "$tool is missing (scripts/install-deps $group installs it)"
  done
}

libs_key() {
  local self=${BASH_SOURCE[0]}
  { cat -- "$0" "$self" "$@" && printf '%s\n' "${libs_key_text:-}"; } | sha256sum | cut -c1-16
}

libs_have() { [ -f "$1/built-$2" ]; }

libs_lock() {
  mkdir -p "$(dirname "$1")"
  exec 9>"$1.lock"
  flock 9
}

libs_workspace() {
  # Beside the prefix, on the same file system: the finished set is renamed
  # into place, never copied.
  libs_work=$(mktemp -d "$(dirname "$1")/$(basename "$1")-build.XXXXXX")
  trap 'rm -rf "$libs_work"' EXIT
  trap 'exit 1' INT TERM  # the folder goes also when the build is stopped
  libs_staging=$libs_work/prefix
  libs_log=$libs_work/log
  mkdir -p "$libs_staging"
}

# The newest version is tried first; where the archive only carries the
# release's own sources (a security update may have none), that one.
libs_fetch() {
  local package=$1 codename dsc
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
  (cd "$libs_work" &&
    { apt-get source -qq --download-only "$package" >>"$libs_log" 2>&1 ||
      apt-get source -qq --download-only "$package/$codename" >>"$libs_log" 2>&1; }) ||
    libs_fail "cannot fetch the sources of $package (is there a deb-src entry? see scripts/install-deps)"
  dsc=$(find "$libs_work" -maxdepth 1 -name "${package}_*.dsc" | sort | head -n 1)
  [ -n "$dsc" ] || libs_fail "apt-get fetched no description (.dsc) of $package"
  (cd "$libs_work" && dpkg-source --no-check -x "$dsc" "src-$package" >>"$libs_log" 2>&1) ||
    libs_fail "cannot unpack the sources of $package (is dpkg-dev installed?)"
  basename "$dsc" .dsc >>"$libs_staging/SOURCES"
}

libs_install() {
  local prefix=$1 key=$2 files status=0 file
  # Package files (CMake's, pkg-config's) name the folder they were installed
  # to; they move with it.
  files=$(grep -rlIF -- "$libs_staging" "$libs_staging") || status=$?
  [ $status -le 1 ] || libs_fail "cannot read the staging prefix $libs_staging"
  while IFS= read -r file; do
    [ -z "$file" ] || sed -i "s#$libs_staging#$prefix#g" "$file"
  done <<<"$files"
  touch "$libs_staging/built-$key"
  rm -rf "$prefix.old"
  if [ -e "$prefix" ]; then mv "$prefix" "$prefix.old"; fi
  mv "$libs_staging" "$prefix"
  rm -rf "$prefix.old"
}
