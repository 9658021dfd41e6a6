# bash completion for vellix. The options of each command come from its own
# --help, so the completion never lags behind the command.

_vellix_papers="A0 A1 A2 A3 A4 A5 A6 4A B5 Letter Legal Tabloid Executive B4 Ledger"

_vellix()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    local cmd=${COMP_WORDS[1]} help
    COMPREPLY=()
    if [[ $COMP_CWORD -eq 1 ]]; then
        COMPREPLY=($(compgen -W "fit scale size info help --help --version" -- "$cur"))
        return
    fi
    if [[ $cmd == help ]]; then
        COMPREPLY=($(compgen -W "fit scale size info" -- "$cur"))
        return
    fi
    help=$("${COMP_WORDS[0]}" "$cmd" --help 2>/dev/null)
    case $prev in
        --paper)
            local p words=""
            for p in $_vellix_papers; do words+=" $p ${p}-l"; done
            COMPREPLY=($(compgen -W "$words" -- "$cur"))
            return ;;
        --orientation) COMPREPLY=($(compgen -W "portrait landscape auto" -- "$cur")); return ;;
        --align)
            COMPREPLY=($(compgen -W "center top bottom left right top-left top-right bottom-left
                                     bottom-right" -- "$cur"))
            return ;;
        --box) COMPREPLY=($(compgen -W "crop media trim bleed art" -- "$cur")); return ;;
        --outdir) COMPREPLY=($(compgen -d -- "$cur")); return ;;
        -o|--output|--*-file) COMPREPLY=($(compgen -f -- "$cur")); return ;;
    esac
    # Any other option that takes a value (its help line names one): no guess.
    if [[ $prev == -* ]] && grep -qE -- "^  (-., )?$prev [A-Z]" <<<"$help"; then
        return
    fi
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$(grep -oE -- '--[a-z][a-z-]*' <<<"$help" | sort -u)" -- "$cur"))
        return
    fi
    COMPREPLY=($(compgen -f -X '!*.[pP][dD][fF]' -- "$cur") $(compgen -d -S / -- "$cur"))
}
complete -o filenames -F _vellix vellix
