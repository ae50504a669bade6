# bash completion for quorvel-cli: options, bookmark modes, page sizes and fits, folders for -d,
# PDF names (or - for standard output) for -o, the installed OCR languages for --ocr-lang,
# and image files (any letter case) or folders as inputs.

_quorvel_cli_files() {  # $1: extglob pattern of the files to offer; folders are always offered
    local IFS=$'\n'
    compopt -o filenames 2>/dev/null
    COMPREPLY=($(compgen -f -X "!$1" -- "$cur") $(compgen -d -- "$cur"))
}

_quorvel_cli() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()
    local restore_extglob
    restore_extglob=$(shopt -p extglob)
    shopt -s extglob
    case $prev in
        -o | --output)
            _quorvel_cli_files '*.[pP][dD][fF]'
            [[ -z $cur || $cur == - ]] && COMPREPLY+=(-) ;;
        -d | --output-dir)
            local IFS=$'\n'
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -d -- "$cur")) ;;
        --files-from)
            _quorvel_cli_files '*' ;;
        --sidecar)
            _quorvel_cli_files '*.[tT][xX][tT]'
            [[ -z $cur || $cur == - ]] && COMPREPLY+=(-) ;;
        --ocr-lang)
            # Tesseract's languages installed here; after a '+' the next one of a list.
            local data=${TESSDATA_PREFIX:-/usr/share/tesseract-ocr/5/tessdata} head= word=$cur
            [[ $cur == *+* ]] && head=${cur%+*}+ word=${cur##*+}
            local langs=() file
            for file in "$data"/*.traineddata "$data"/tessdata/*.traineddata; do
                [[ -e $file ]] || continue
                file=${file##*/}
                [[ $file == osd.traineddata ]] || langs+=("$head${file%.traineddata}")
            done
            COMPREPLY=($(compgen -W "${langs[*]}" -- "$head$word")) ;;
        --bookmarks)
            COMPREPLY=($(compgen -W 'none page name' -- "$cur")) ;;
        --page-size)
            COMPREPLY=($(compgen -W 'A3 A4 A5 Letter Legal' -- "$cur")) ;;
        --fit)
            COMPREPLY=($(compgen -W 'into fill exact shrink' -- "$cur")) ;;
        -j | --jobs)
            COMPREPLY=($(compgen -W "$(seq 1 "$(nproc 2>/dev/null || echo 4)")" -- "$cur")) ;;
        --title | --subject | --author | --creator | --margin | --dpi)
            ;;
        *)
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W '-o --output -d --output-dir --files-from -0 --null --title --subject
                    --author --creator --bookmarks --jbig2 --compact --compact=lossless --compact=mrc --pdfa --ignore-orientation --ocr --ocr-lang --rotate-pages
                    --sidecar --page-size --portrait --landscape
                    --auto-orient --fit --margin --dpi --force-dpi --verify -j --jobs -f --force -q --quiet --verbose -h
                    --help --version' -- "$cur"))
            else
                # the converter's table: TIFF, JPEG (.jpe .jfif .mpo too), PNG, BMP (.dib), HEIF/AVIF,
                # JPEG 2000 (.jp2 .jpx .jpf .j2k .j2c), PNM, GIF, WebP
                _quorvel_cli_files '*.@([tT][iI][fF]?([fF])|[jJ][pP]?([eE])[gG]|[jJ][pP][eE]|[jJ][fF][iI][fF]|[mM][pP][oO]|[pP][nN][gG]|[bB][mM][pP]|[dD][iI][bB]|[hH][eE][iI][cCfF]|[hH][iI][fF]|[aA][vV][iI][fF]|[jJ][pP][2xXfF]|[jJ]2[kKcC]|[pP][bBgGpPnN][mM]|[gG][iI][fF]|[wW][eE][bB][pP])'
            fi ;;
    esac
    eval "$restore_extglob"
}

complete -F _quorvel_cli quorvel-cli
