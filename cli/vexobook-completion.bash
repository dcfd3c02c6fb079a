# bash completion for vexobook: its commands, each command's options, and the kind of file or
# value each option and argument takes. All of it is read from the program's own --help (once per
# shell and command), so it cannot drift from the program: a value named DIR is a folder,
# DIR|CONTAINER a folder or a .vbd file, FILE.png a PNG file, FILE.bin a device image, FILE, IN,
# OUT and BOOK any file, a|b|c one of those words (a|SIZE|b the words, SIZE being typed), and a
# value whose option's help says "one of: a, b or c" one of those; other values (N, ID, ...) are
# typed.

declare -gA _vexobook_helps

# The help of `vexobook COMMAND` ("" for the top level), through the program being completed.
_vexobook_help() {
  local program=$1 command=$2
  local key="$program ${command:-.}"
  if [[ -z ${_vexobook_helps[$key]+set} ]]; then
    _vexobook_helps[$key]=$(LC_ALL=C "$program" ${command:+"$command"} --help 2>/dev/null)
  fi
  printf '%s\n' "${_vexobook_helps[$key]}"
}

# The commands, from the top-level help's "commands:" list.
_vexobook_commands() {
  _vexobook_help "$1" "" | sed -n '/^Commands:/,/^$/s/^  \([a-z][a-z-]*\) .*/\1/p'
}

# "NAME VALUE" per option of a command (VALUE empty for a flag), from its "options:" list, where
# two spaces part an option and its value from the help text.
_vexobook_options() {
  _vexobook_help "$1" "$2" | sed -n '/^Options:/,$s/^  \(-[^ ]*\)\( [^ ]*\)\{0,1\}  .*/\1\2/p' |
    sed 's/^-h, //; s/,$//'
}

# The values that the help of a command's option lists after "one of: ", up to a parenthesis.
_vexobook_listed_values() {
  _vexobook_help "$1" "$2" | sed -n "s/^  $3 [^ ]*  .*one of: \([^(]*\).*/\1/p" |
    sed 's/,/ /g; s/ or / /g'
}

# The kinds of the command's arguments in order, from its usage line; the last one may end in
# "..." and then repeats. Options and what is in brackets or parentheses are no arguments.
_vexobook_arguments() {
  local program=$1 command=$2 word depth=0 skip=0
  local -a words
  read -ra words < <(_vexobook_help "$program" "$command" | sed -n 's/^Usage: vexobook [a-z-]* *//p;q')
  for word in "${words[@]}"; do
    if ((skip)); then skip=0; continue; fi
    case $word in
      [\[\(]*) ((depth++)) ;;
    esac
    if ((depth == 0)); then
      case $word in
        ...) ;;
        -*) skip=1 ;;
        *) printf '%s\n' "$word" ;;
      esac
    fi
    case $word in
      *[\]\)]) ((depth--)) ;;
    esac
  done
}

# Adds the lines a command prints to COMPREPLY, each one candidate (a file name may hold spaces).
_vexobook_reply() {
  mapfile -t -O "${#COMPREPLY[@]}" COMPREPLY < <("$@")
}

# Fills COMPREPLY with what a value of this kind can be.
_vexobook_complete_kind() {
  local kind=${1%...} cur=$2
  case $kind in
    DIR) _vexobook_reply compgen -d -- "$cur" ;;
    DIR\|CONTAINER)
      _vexobook_reply compgen -d -- "$cur"
      _vexobook_reply compgen -f -X '!*.vbd' -- "$cur"
      ;;
    *.png | *.bin)
      _vexobook_reply compgen -d -- "$cur"
      _vexobook_reply compgen -f -X "!*.${kind##*.}" -- "$cur"
      ;;
    FILE | IN | OUT | BOOK) _vexobook_reply compgen -f -- "$cur" ;;
    *\|*)
      local word words=()
      for word in ${kind//|/ }; do [[ $word == *[A-Z]* ]] || words+=("$word"); done
      _vexobook_reply compgen -W "${words[*]}" -- "$cur"
      return
      ;;
    *) return ;;
  esac
  compopt -o filenames 2>/dev/null
}

_vexobook() {
  local cur=${COMP_WORDS[COMP_CWORD]} program=${COMP_WORDS[0]}
  local prev=${COMP_WORDS[COMP_CWORD - 1]} first=1 command=read
  COMPREPLY=()
  program=$(type -P "$program" 2>/dev/null || printf '%s' "$program")
  if ((COMP_CWORD == 1)) && [[ $cur != -* ]]; then
    _vexobook_reply compgen -W "$(_vexobook_commands "$program")" -- "$cur"
    return
  fi
  # Without a command (only options), vexobook runs read.
  if [[ ${COMP_WORDS[1]} != -* ]]; then
    command=${COMP_WORDS[1]}
    first=2
  fi
  if [[ $command == help ]]; then
    ((COMP_CWORD == 2)) && _vexobook_reply compgen -W "$(_vexobook_commands "$program")" -- "$cur"
    return
  fi

  local -A takes
  local name value
  while read -r name value; do takes[$name]=$value; done < <(_vexobook_options "$program" "$command")
  # An option's value, also as --option=value (which bash splits at the "=").
  if [[ $prev == = ]]; then prev=${COMP_WORDS[COMP_CWORD - 2]}; fi
  if [[ $cur == = ]]; then prev=${COMP_WORDS[COMP_CWORD - 1]} cur=; fi
  if [[ -n $prev && -n ${takes[$prev]-} ]]; then
    local listed
    listed=$(_vexobook_listed_values "$program" "$command" "$prev")
    if [[ -n $listed ]]; then
      _vexobook_reply compgen -W "$listed" -- "$cur"
    else
      _vexobook_complete_kind "${takes[$prev]}" "$cur"
    fi
    return
  fi

  # The arguments before this one, with "--" ending the options.
  local i word ended=0 count=0
  for ((i = first; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    if ((!ended)) && [[ $word == -- ]]; then ended=1; continue; fi
    if ((!ended)) && [[ $word == -?* ]]; then
      [[ -n ${takes[$word]-} ]] && ((i++))
      continue
    fi
    [[ $word == = ]] && continue
    ((count++))
  done
  if ((!ended)) && [[ $cur == -* ]]; then
    _vexobook_reply compgen -W "${!takes[*]}" -- "$cur"
    return
  fi
  local -a kinds
  mapfile -t kinds < <(_vexobook_arguments "$program" "$command")
  ((${#kinds[@]} == 0)) && return
  if ((count >= ${#kinds[@]})); then
    [[ ${kinds[-1]} == *... ]] || return
    count=$((${#kinds[@]} - 1))
  fi
  _vexobook_complete_kind "${kinds[count]}" "$cur"
}

complete -F _vexobook vexobook
