# Fish completion for gsettool: its verbs, their options and the kind of file each argument takes.
set -l verbs show unpack build preview

# The files ending in $argv[1] (either letter case) and the folders, under the token being completed.
function __kz_gsettool_files
    set -l token (commandline -ct)
    for f in $token*
        if test -d $f
            echo $f/
        else if string match -qi -- "*.$argv[1]" $f
            echo $f
        end
    end
end

# True when the verb is one of $argv[1] and $argv[2] arguments follow it before the one being
# completed, options and --format's value left out.
function __kz_gsettool_arg -a verb_list position
    set -l words (commandline -opc)
    test (count $words) -ge 2; or return 1
    contains -- $words[2] (string split ' ' $verb_list); or return 1
    set -l n 0
    set -l skip 0
    for w in $words[3..-1]
        if test $skip = 1
            set skip 0
        else if contains -- "$w" --format --scale --delay
            set skip 1
        else if not string match -q -- '-*' $w
            set n (math $n + 1)
        end
    end
    test $n = $position
end

complete -c gsettool -f
complete -c gsettool -n "not __fish_seen_subcommand_from $verbs" -a show -d 'the palette and every record in use'
complete -c gsettool -n "not __fish_seen_subcommand_from $verbs" -a unpack -d 'images and set.ini from a graphic set'
complete -c gsettool -n "not __fish_seen_subcommand_from $verbs" -a build -d 'a graphic set from a folder of set.ini and images'
complete -c gsettool -n "not __fish_seen_subcommand_from $verbs" -a preview -d 'animated GIFs and a contact sheet of a graphic set'
complete -c gsettool -n "not __fish_seen_subcommand_from $verbs" -l version -d 'print the version'
complete -c gsettool -s h -l help -d 'print the help'
complete -c gsettool -n '__fish_seen_subcommand_from unpack' -l format -x -a 'png bmp' -d 'image format'
complete -c gsettool -n '__fish_seen_subcommand_from unpack' -l truecolor -d 'RGB images'
complete -c gsettool -n '__fish_seen_subcommand_from unpack' -l force -d 'overwrite existing files'
complete -c gsettool -n '__fish_seen_subcommand_from show' -l json -d 'one JSON document'
complete -c gsettool -n '__fish_seen_subcommand_from build' -l nearest -d 'a colour in no palette entry takes the nearest'
complete -c gsettool -n '__fish_seen_subcommand_from build' -l remap-palette -d 'indexed images keep their entry numbers'
complete -c gsettool -n '__fish_seen_subcommand_from preview' -l scale -x -d 'each pixel an N x N square'
complete -c gsettool -n '__fish_seen_subcommand_from preview' -l delay -x -d 'milliseconds between frames'
complete -c gsettool -n '__fish_seen_subcommand_from preview' -l force -d 'overwrite existing files'
complete -c gsettool -n '__fish_seen_subcommand_from preview' -l nearest -d 'a folder: built as by build --nearest'
complete -c gsettool -n '__fish_seen_subcommand_from preview' -l remap-palette -d 'a folder: built as by build --remap-palette'
complete -c gsettool -n '__kz_gsettool_arg "show unpack preview" 0' -a '(__kz_gsettool_files set)'
complete -c gsettool -n '__kz_gsettool_arg "unpack preview" 1' -a '(__kz_gsettool_files dat)'
complete -c gsettool -n '__kz_gsettool_arg "unpack preview" 2' -a '(__fish_complete_directories)'
complete -c gsettool -n '__kz_gsettool_arg build 0' -a '(__fish_complete_directories)'
complete -c gsettool -n '__kz_gsettool_arg build 1' -a '(__kz_gsettool_files set)'
complete -c gsettool -n '__kz_gsettool_arg build 2' -a '(__kz_gsettool_files dat)'
