# bash completion for arv. The commands, each command's options and the words
# an option takes are read from arv itself, so they never fall behind it.

# One line per option of "arv COMMAND": its name and its value type ("-" for a flag).
_arv_options() {
  "$1" "$2" --help 2>/dev/null | awk '/^ +-/ {
    n = split($1, names, ",")
    for (i = 1; i <= n; i++) print names[i], ($2 ~ /^[A-Z]+/ ? $2 : "-")
  }'
}

# The words OPTION of "arv COMMAND" takes, from the message that refuses a
# value it cannot take. The trailing --help keeps the command from running
# when the value is accepted.
_arv_choices() {
  "$1" "$2" "$3" $'\x01' --help 2>&1 >/dev/null |
    sed -n -e 's/.* is not one of \(.*\)$/\1/p' -e 's/.* not in {\(.*\)}$/\1/p' | head -1 | sed 's/,/ /g'
}

_arv() {
  local cur prev words cword
  _init_completion || return
  local arv=${words[0]} command="" i
  for ((i = 1; i < cword; i++)); do
    if [[ ${words[i]} != -* ]]; then
      command=${words[i]}
      break
    fi
  done
  if [[ -z $command ]]; then
    local commands
    commands=$("$arv" --help 2>/dev/null | awk '/^(Sub)?[Cc]ommands:/ {on = 1; next} on && NF {print $1} on && !NF {exit}')
    COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
    return
  fi
  local options type choices=""
  options=$(_arv_options "$arv" "$command")
  type=$(awk -v o="$prev" '$1 == o {print $2; exit}' <<<"$options")
  if [[ -n $type && $type != - ]]; then
    if [[ $type == *"{"* ]]; then
      choices=${type#*\{}
      choices=${choices%%\}*}
      choices=${choices//,/ }
    elif [[ $type != *:* && $type != TEXT ]]; then
      choices=$(_arv_choices "$arv" "$command" "$prev")
    fi
    if [[ -n $choices ]]; then
      COMPREPLY=($(compgen -W "$choices" -- "$cur"))
    else
      _filedir
    fi
    return
  fi
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$(awk '{print $1}' <<<"$options")" -- "$cur"))
    return
  fi
  _filedir
}
complete -F _arv arv
