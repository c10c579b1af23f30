# SPDX-License-Identifier: MIT
# bash completion for velmor, installed as share/bash-completion/completions/velmor.
#
# The first word is an archive: the ZIP archives of the folder being typed, in any case, named
# without their extension as velmor adds .ZIP itself, and the folders on the way; or --help or
# --version. After an archive the one option, /NP. Names are offered in lower case unless the
# name typed so far is upper case, since velmor takes any case. A name with a blank in it is left out:
# velmor's command line cannot hold one.

_velmor_archives() {
    local cur=$1 folder='' path name restore
    local -a names=()
    [[ $cur == */* ]] && folder=${cur%/*}/
    restore=$(shopt -p nullglob nocaseglob)
    shopt -s nullglob nocaseglob
    for path in "$cur"*.zip "$cur"*/; do
        [[ $path == *[[:space:]]* ]] && continue
        if [[ $path == */ ]]; then
            name=${path%/}
            names+=("${name##*/}/")
        elif [[ -f $path ]]; then
            name=${path%.*}
            names+=("${name##*/}")
        fi
    done
    eval "$restore"
    ((${#names[@]})) || return
    # What follows the typed part takes the case of the name typed so far: upper case when it has
    # upper case letters and no lower case ones, else lower case (ASCII letters only, as velmor's).
    local leaf=${cur##*/} to='[:lower:]'
    [[ $leaf == *[A-Z]* && $leaf != *[a-z]* ]] && to='[:upper:]'
    local from='[:upper:]'
    [[ $to == '[:upper:]' ]] && from='[:lower:]'
    local typed=${#cur}
    local -a shown
    mapfile -t shown < <(printf '%s\n' "${names[@]}" | LC_ALL=C tr "$from" "$to")
    local i quoted
    for i in "${!shown[@]}"; do
        name=$folder${shown[i]}
        printf -v quoted '%q' "${name:typed}"
        COMPREPLY+=("$cur$quoted")
    done
}

_velmor() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    COMPREPLY=()
    if ((COMP_CWORD == 1)); then
        if [[ $cur == -* ]]; then
            mapfile -t COMPREPLY < <(compgen -W '--help --version' -- "$cur")
            return
        fi
        _velmor_archives "$cur"
        # A folder goes on with what is in it, not with a blank.
        if ((${#COMPREPLY[@]} == 1)) && [[ ${COMPREPLY[0]} == */ ]]; then
            compopt -o nospace 2>/dev/null
        fi
    elif ((COMP_CWORD == 2)) && [[ ${COMP_WORDS[1]} != -* ]]; then
        local upper
        upper=$(LC_ALL=C tr '[:lower:]' '[:upper:]' <<<"$cur")
        [[ /NP == "$upper"* ]] && COMPREPLY=(/NP)
    fi
}

complete -F _velmor velmor
