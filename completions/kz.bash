# Bash completion for packbuilder, dattool and gsettool: verbs, options and the kind of file each
# argument takes (.dat, .set, .lvl, folders). Installed once per program name, so that
# bash-completion loads it for whichever of them is completed first; it sets up all three.

# _kz_files EXT: the folders and the files ending in .EXT (either letter case) that start with
# $cur; every file when EXT is empty.
_kz_files() {
  local ext=$1 pattern='' c i
  for ((i = 0; i < ${#ext}; i++)); do
    c=${ext:i:1}
    pattern+="[${c,}${c^}]"
  done
  local IFS=$'\n'
  compopt -o filenames 2>/dev/null
  COMPREPLY+=($(compgen -d -- "$cur"))
  if [[ -n $ext ]]; then
    COMPREPLY+=($(compgen -f -X "!*.$pattern" -- "$cur"))
  else
    COMPREPLY+=($(compgen -f -- "$cur"))
  fi
}

_kz_dirs() {
  local IFS=$'\n'
  compopt -o filenames 2>/dev/null
  COMPREPLY+=($(compgen -d -- "$cur"))
}

_kz_words() {
  local IFS=$' \t\n'
  COMPREPLY+=($(compgen -W "$1" -- "$cur"))
}

# _kz_position OPTIONS_WITH_VALUE: how many arguments after the verb (at index 1) come before the
# word being completed, not counting options nor the values of the options named.
_kz_position() {
  local n=0 i skip=0
  for ((i = 2; i < COMP_CWORD; i++)); do
    if ((skip)); then
      skip=0
    elif [[ " $1 " == *" ${COMP_WORDS[i]} "* ]]; then
      skip=1
    elif [[ ${COMP_WORDS[i]} != -* ]]; then
      ((n++))
    fi
  done
  echo "$n"
}

_kz_packbuilder() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()
  case $prev in
    -C) _kz_dirs; return ;;
    --report) _kz_words "text json"; return ;;
    --base | --ranks | --levels | --levels-per-rank | --per-dat | --styles) return ;;
  esac
  _kz_words "--base --ranks --levels --levels-per-rank --per-dat --styles -C --quiet --report
    --dry-run --extract --force --help --version"
}

_kz_dattool() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()
  if ((COMP_CWORD == 1)); then
    _kz_words "list test cat extract pack replace insert delete --help --version"
    return
  fi
  local verb=${COMP_WORDS[1]}
  [[ $prev == --suffix ]] && { _kz_words ".lvl .bin"; return; }
  if [[ $cur == -* ]]; then
    case $verb in
      list | test) _kz_words "--json --help" ;;
      extract) _kz_words "--force --suffix --help" ;;
      pack) _kz_words "--force --help" ;;
      *) _kz_words "--help" ;;
    esac
    return
  fi
  local n
  n=$(_kz_position "--suffix")
  case $verb in
    list | test) _kz_files dat ;;
    cat | delete) ((n == 0)) && _kz_files dat ;;
    extract)
      case $n in
        0) _kz_files dat ;;
        1) _kz_dirs ;;
      esac ;;
    pack)
      if ((n == 0)); then
        _kz_files dat
      else
        _kz_files lvl
        ((${#COMPREPLY[@]})) || _kz_files ""
      fi ;;
    replace | insert)
      case $n in
        0) _kz_files dat ;;
        2) _kz_files lvl; ((${#COMPREPLY[@]})) || _kz_files "" ;;
      esac ;;
  esac
}

_kz_gsettool() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()
  if ((COMP_CWORD == 1)); then
    _kz_words "show unpack build preview --help --version"
    return
  fi
  local verb=${COMP_WORDS[1]}
  [[ $prev == --format ]] && { _kz_words "png bmp"; return; }
  [[ $prev == --scale || $prev == --delay ]] && return
  if [[ $cur == -* ]]; then
    case $verb in
      show) _kz_words "--json --help" ;;
      unpack) _kz_words "--format --truecolor --force --help" ;;
      build) _kz_words "--nearest --remap-palette --help" ;;
      preview) _kz_words "--scale --delay --force --nearest --remap-palette --help" ;;
      *) _kz_words "--help" ;;
    esac
    return
  fi
  local n
  n=$(_kz_position "--format --scale --delay")
  case $verb in
    show) ((n == 0)) && _kz_files set ;;
    unpack)
      case $n in
        0) _kz_files set ;;
        1) _kz_files dat ;;
        2) _kz_dirs ;;
      esac ;;
    build)
      case $n in
        0) _kz_dirs ;;
        1) _kz_files set ;;
        2) _kz_files dat ;;
      esac ;;
    preview)
      # SET DATA DIR, or an unpacked folder then DIR.
      case $n in
        0) _kz_files set ;;
        1) _kz_files dat ;;
        2) _kz_dirs ;;
      esac ;;
  esac
}

complete -F _kz_packbuilder packbuilder
complete -F _kz_dattool dattool
complete -F _kz_gsettool gsettool
