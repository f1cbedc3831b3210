# bash completion for vek: commands, options, the words options take, and
# file names by extension (audio files for encode and batch, MP3 files for
# tag, WAV for example).

# The options of a command ("tag show" for the tag commands).
_vek_options() {
  local encode="-b --bitrate -v --vbr -B --vbr-max -m --mode -q --quality -p --priority --quiet
    --no-info-frame --json --title --artist --album --year --comment --track --genre --composer
    --original-artist --copyright --url --encoded-by --v1 --v2 --tags-from-input
    --no-tags-from-input -V --preset --abr --resample --tt --ta --tl --ty --tc --tn --tg -h --help"
  case "$1" in
    encode) echo "$encode -j --jobs -n --no-clobber" ;;
    batch) echo "$encode -o --output-dir -j --jobs -n --no-clobber -r --recursive" ;;
    "tag show") echo "--json -h --help" ;;
    "tag set") echo "--v1 --v2 --title --artist --album --year --comment --track --genre
      --composer --original-artist --copyright --url --encoded-by --tt --ta --tl --ty --tc --tn --tg
      --force -h --help" ;;
    "tag remove") echo "--v1 --v2 -h --help" ;;
    tag | genres) echo "-h --help" ;;
    about) echo "--text -h --help" ;;
    example) echo "-s --seconds -h --help" ;;
    "") echo "-h --help --version" ;;
  esac
}

# Files whose extension is one of $1 (a regular expression, lower case), and
# folders to go into.
_vek_files() {
  local f IFS=$'\n'
  compopt -o filenames 2>/dev/null
  for f in $(compgen -f -- "$cur"); do
    if [[ -d $f ]]; then
      COMPREPLY+=("$f")
    elif [[ ${f,,} =~ \.($1)$ ]]; then
      COMPREPLY+=("$f")
    fi
  done
}

_vek() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()

  # The command (and the tag command) typed so far. Words after an option
  # that takes a value are that value, not a command.
  local command="" i word skip=""
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    if [[ -n $skip ]]; then skip=""; continue; fi
    case $word in
      -b | --bitrate | -B | --vbr-max | -m | --mode | -q | --quality | -p | --priority | -o | \
        --output-dir | -j | --jobs | -s | --seconds | --title | --artist | --album | --year | \
        --comment | --track | --genre | --composer | --original-artist | --copyright | --url | \
        --encoded-by | -V | --preset | --abr | --resample | --tt | --ta | --tl | --ty | --tc | --tn | \
        --tg) skip=1 ;;
      -*) ;;
      *)
        if [[ -z $command ]]; then
          command=$word
        elif [[ $command == tag ]]; then
          command="tag $word"
        fi
        ;;
    esac
  done

  case $prev in
    -m | --mode) COMPREPLY=($(compgen -W "stereo joint dual mono" -- "$cur")); return ;;
    -q | --quality) COMPREPLY=($(compgen -W "normal low high 0 1 2 3 4 5 6 7 8 9" -- "$cur")); return ;;
    -V) COMPREPLY=($(compgen -W "0 1 2 3 4 5 6 7 8 9" -- "$cur")); return ;;
    --preset) COMPREPLY=($(compgen -W "medium standard extreme insane" -- "$cur")); return ;;
    --resample) COMPREPLY=($(compgen -W "8 11.025 12 16 22.05 24 32 44.1 48" -- "$cur")); return ;;
    --abr | --tt | --ta | --tl | --ty | --tc | --tn | --tg) return ;;
    -p | --priority) COMPREPLY=($(compgen -W "idle normal high" -- "$cur")); return ;;
    -b | --bitrate | -B | --vbr-max)
      COMPREPLY=($(compgen -W "32 40 48 56 64 80 96 112 128 160 192 224 256 320" -- "$cur"))
      return ;;
    -o | --output-dir) compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -d -- "$cur")); return ;;
    -j | --jobs | -s | --seconds | --title | --artist | --album | --year | --comment | --track | \
      --genre | --composer | --original-artist | --copyright | --url | --encoded-by) return ;;
  esac

  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$(_vek_options "$command")" -- "$cur"))
    return
  fi
  case $command in
    "") COMPREPLY=($(compgen -W "encode batch tag genres about example" -- "$cur")) ;;
    tag) COMPREPLY=($(compgen -W "show set remove" -- "$cur")) ;;
    encode | batch) _vek_files "wav|wave|w64|rf64|bwf|aif|aiff|aifc|flac|ogg|oga|opus|caf|au|snd|mp3" ;;
    "tag "*) _vek_files "mp3" ;;
    example) _vek_files "wav" ;;
  esac
}

complete -F _vek vek
