# Sourced by the scripts that build libraries for another target (mingw-w64-deps.sh,
# emscripten-deps.sh): fetches a Debian source package and unpacks it with Debian's patches applied.
#   debian_source WORK SOURCE_PACKAGE VERSION CODENAME DEST
# WORK holds apt's state and the downloaded archives; the package's version VERSION is fetched
# first, the release CODENAME's own when the archive no longer serves that one (the same upstream
# sources, without the latest security patches). DEST is emptied and receives the patched tree.
debian_source() {
  local work=$1 package=$2 version=$3 codename=$4 dest=$5
  local apt_dir=$work/apt
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/parts"
  # The source archives are the machine's own package sources for this release (deb-src beside
  # each deb entry whose suite is the release's), so the script names no server of its own.
  shopt -s nullglob
  for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f $list ]] || continue
    awk -v release="$codename" '$1 == "deb" && $0 ~ ("[[:space:]]" release "(-[a-z]+)?[[:space:]]") {
      $1 = "deb-src"; print }' "$list"
  done >"$apt_dir/sources.list"
  for list in /etc/apt/sources.list.d/*.sources; do
    awk -v release="$codename" 'BEGIN { RS = ""; ORS = "\n\n" }
      $0 ~ ("Suites:[^\n]*" release) && $0 ~ /Types:[^\n]*deb/ {
        sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$list"
  done >"$apt_dir/parts/release.sources"
  shopt -u nullglob
  local apt_options=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/parts"
    -o "Dir::State::Lists=$apt_dir/lists" -o APT::Sandbox::User=root)
  if ! compgen -G "$work/${package}_*.orig.tar.*" >/dev/null; then
    apt-get -q "${apt_options[@]}" update >/dev/null
    (cd "$work" && { apt-get -q "${apt_options[@]}" source --download-only "$package=$version" \
      >/dev/null 2>&1 || apt-get -q "${apt_options[@]}" source --download-only "$package/$codename" \
      >/dev/null; })
  fi
  rm -rf "$dest"
  mkdir -p "$dest"
  tar -xf "$(ls "$work/${package}"_*.orig.tar.* | head -n 1)" -C "$dest" --strip-components=1
  local debian
  debian=$(ls "$work/${package}"_*.debian.tar.* | head -n 1)
  tar -xf "$debian" -C "$dest"
  if [[ -f $dest/debian/patches/series ]]; then
    local patch
    while read -r patch; do
      [[ -z $patch || $patch == \#* ]] && continue
      patch -s -d "$dest" -p1 <"$dest/debian/patches/${patch%% *}"
    done <"$dest/debian/patches/series"
  fi
}
