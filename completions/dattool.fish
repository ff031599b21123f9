# Fish completion for dattool: its verbs, their options and the kind of file each argument takes.
set -l verbs list test cat extract pack replace insert delete

# The files ending in $argv[1] (either letter case) and the folders, under the token being completed.
function __kz_dattool_files
    set -l token (commandline -ct)
    for f in $token*
        if test -d $f
            echo $f/
        else if string match -qi -- "*.$argv[1]" $f
            echo $f
        end
    end
end

# How many arguments follow the verb before the one being completed, options and --suffix's value
# left out.
function __kz_dattool_position
    set -l words (commandline -opc)
    set -l n 0
    set -l skip 0
    for w in $words[3..-1]
        if test $skip = 1
            set skip 0
        else if test "$w" = --suffix
            set skip 1
        else if not string match -q -- '-*' $w
            set n (math $n + 1)
        end
    end
    echo $n
end

function __kz_dattool_arg -a verb_list position
    set -l words (commandline -opc)
    contains -- $words[2] (string split ' ' $verb_list); or return 1
    test (count $words) -ge 2; or return 1
    test -z "$position"; or test (__kz_dattool_position) = $position
end

complete -c dattool -f
complete -c dattool -n "not __fish_seen_subcommand_from $verbs" -a list -d 'one line per section, then the totals'
complete -c dattool -n "not __fish_seen_subcommand_from $verbs" -a test -d 'decode every section and compare every checksum'
complete -c dattool -n "not __fish_seen_subcommand_from $verbs" -a cat -d 'write one section, decoded, to standard output'
complete -c dattool -n "not __fish_seen_subcommand_from $verbs" -a extract -d 'write each section, decoded, to a folder'
complete -c dattool -n "not __fish_seen_subcommand_from $verbs" -a pack -d 'a new DAT file holding each file as one section'
complete -c dattool -n "not __fish_seen_subcommand_from $verbs" -a replace -d 'replace a section by a file'
complete -c dattool -n "not __fish_seen_subcommand_from $verbs" -a insert -d 'insert a file as a section'
complete -c dattool -n "not __fish_seen_subcommand_from $verbs" -a delete -d 'remove a section'
complete -c dattool -n "not __fish_seen_subcommand_from $verbs" -l version -d 'print the version'
complete -c dattool -s h -l help -d 'print the help'
complete -c dattool -n '__fish_seen_subcommand_from list test' -l json -d 'one JSON document'
complete -c dattool -n '__fish_seen_subcommand_from extract pack' -l force -d 'overwrite existing files'
complete -c dattool -n '__fish_seen_subcommand_from extract' -l suffix -x -a '.lvl .bin' -d 'file name ending'
complete -c dattool -n '__kz_dattool_arg "list test"' -a '(__kz_dattool_files dat)'
complete -c dattool -n '__kz_dattool_arg "cat extract pack replace insert delete" 0' -a '(__kz_dattool_files dat)'
complete -c dattool -n '__kz_dattool_arg extract 1' -a '(__fish_complete_directories)'
complete -c dattool -n '__kz_dattool_arg pack' -n 'not __kz_dattool_arg pack 0' -a '(__kz_dattool_files lvl)'
complete -c dattool -n '__kz_dattool_arg "replace insert" 2' -a '(__kz_dattool_files lvl)'
