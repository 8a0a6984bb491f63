#!/usr/bin/env bash
# Installs a build into a temporary prefix and checks what a desktop needs of it (desktop entries,
# icons, AppStream metainfo, man pages that match --help, --version, the programs starting and
# converting, PDF reports), then makes the Debian package and checks it with lintian, its
# dependencies, the hardening of its programs, and that they run from the unpacked package.
#
#   packaging/check_install.sh BUILD_DIR
set -euo pipefail

build=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "== $*"; }

for tool in desktop-file-validate appstreamcli man col dpkg-deb dpkg-shlibdeps dpkg-parsechangelog file cpack \
            timeout pdftotext lintian readelf gzip; do
    command -v "$tool" >/dev/null || fail "$tool is missing (see scripts/deps.sh)"
done
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"
# The hardening that needs the optimizer is checked only where it has been at work.
optimized=false
case "$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")" in
    Release|RelWithDebInfo|MinSizeRel) optimized=true ;;
esac
programs=(desksunduk-convert DeskSundukKD DeskSunduk)
export QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

# A window program started as the desktop menu starts it keeps running (killed after a while) and
# makes its store in the user data folder.
check_menu_start() {
    local bin=$1 program=$2 rc=0
    local home=$work/home-$program-$RANDOM
    mkdir -p "$home"
    (cd "$home" && HOME=$home XDG_DATA_HOME=$home/data timeout 4 "$bin/$program" --user-data) || rc=$?
    [ "$rc" -eq 124 ] || fail "$program --user-data ended with $rc instead of running"
    local made=$home/data/DeskSunduk/Sundukon14.mdb
    [ "$program" = DeskSunduk ] && made=$home/data/DeskSunduk/Data/Products.db
    [ -f "$made" ] || fail "$program --user-data made no $made"
}

# The converter makes a store, exports it, imports it into the other kind of store: same rows.
check_conversion() {
    local convert=$1/desksunduk-convert dir=$work/convert-$RANDOM
    mkdir -p "$dir/files"
    printf 'ID,NAME\n1,Чай\n2,"Кофе, зерно"\n' >"$dir/categories.csv"
    # Only an import makes a new store: one from a categories file without records.
    mkdir -p "$dir/empty"
    { printf 'ZN_Categories'; head -c 47 /dev/zero; printf 'DATAZndk'; head -c 12 /dev/zero; } >"$dir/empty/ZN_Categories.pdb"
    "$convert" import --store "$dir/a.mdb" "$dir/empty" 2>/dev/null || [ $? -eq 1 ] || fail "no new store from an import"
    "$convert" load --store "$dir/a.mdb" Categories "$dir/categories.csv" 2>/dev/null
    "$convert" export --store "$dir/a.mdb" "$dir/files" 2>/dev/null
    "$convert" import --data-dir "$dir/Data" "$dir/files" 2>/dev/null
    [ "$("$convert" dump --data-dir "$dir/Data" Categories)" = "$("$convert" dump --store "$dir/a.mdb" Categories)" ] ||
        fail "the converter in $1 did not give back the rows"
    "$convert" dump --data-dir "$dir/Data" Categories | grep -q '^2,"Кофе, зерно"$' || fail "conversion lost a row"
    check_pdf_report "$1" "$dir/a.mdb"
}

# A PDF report made by the converter holds its title; the module it needs is found from the
# program's own place. A converter without its module, or with a broken one, says so (exit 2).
check_pdf_report() {
    local convert=$1/desksunduk-convert store=$2 dir=$work/pdf-$RANDOM rc=0
    mkdir -p "$dir"
    (cd / && env -u DISPLAY -u QT_QPA_PLATFORM "$convert" report --store "$store" stock --format pdf \
        --output "$dir/stock.pdf") || fail "the converter in $1 wrote no PDF report"
    pdftotext "$dir/stock.pdf" - | grep -q 'Запасы на складах' || fail "the PDF report of $1 lacks its title"

    mkdir "$dir/lone"
    cp "$convert" "$dir/lone/"
    "$dir/lone/desksunduk-convert" report --store "$store" stock --format pdf --output "$dir/lone.pdf" \
        2>"$dir/err" || rc=$?
    [ "$rc" -eq 2 ] && grep -q 'desksunduk-pdf.so is not installed' "$dir/err" ||
        fail "a converter without its PDF module ended with $rc: $(cat "$dir/err")"
    echo 'not a library' >"$dir/lone/desksunduk-pdf.so"
    rc=0
    "$dir/lone/desksunduk-convert" report --store "$store" stock --format pdf --output "$dir/lone.pdf" \
        2>"$dir/err" || rc=$?
    [ "$rc" -eq 2 ] && grep -q 'cannot load .*desksunduk-pdf.so' "$dir/err" ||
        fail "a converter with a broken PDF module ended with $rc: $(cat "$dir/err")"
    [ ! -e "$dir/lone.pdf" ] || fail "a converter without its PDF module left a file"
}

check_versions() {
    for p in "${programs[@]}"; do
        [ "$("$1/$p" --version)" = "$p $version" ] || fail "$p --version does not say $p $version"
        "$1/$p" --help | grep -q "$p" || fail "$p --help does not name the program"
    done
}

step "install into a temporary prefix"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
share=$prefix/share
for p in "${programs[@]}"; do [ -x "$prefix/bin/$p" ] || fail "$p not installed"; done

step "desktop entries and icon"
entries=("$share"/applications/*.desktop)
[ "${#entries[@]}" -eq 2 ] || fail "expected two desktop entries, found ${#entries[@]}"
desktop-file-validate "${entries[@]}"
for e in "${entries[@]}"; do
    grep -q '^Name=' "$e" && grep -q '^Name\[ru\]=' "$e" || fail "$e lacks an English or Russian name"
    grep -qx 'Categories=Office;' "$e" || fail "$e is not in Office"
    exe=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$e")
    [ -x "$prefix/bin/$exe" ] || fail "$e starts $exe, which is not installed"
    icon=$(sed -n 's/^Icon=//p' "$e")
    [ -f "$share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no scalable icon $icon"
    for size in 48 256; do
        file "$share/icons/hicolor/${size}x$size/apps/$icon.png" | grep -q "PNG image data, $size x $size" ||
            fail "no $size px icon $icon"
    done
done

step "AppStream metainfo"
appstreamcli validate --no-net --strict "$share"/metainfo/*.metainfo.xml

# gzip -9n: no file name or time stamp in the header (flags and mtime zero), so builds compare equal.
check_gzip() {
    gzip -t "$1" 2>/dev/null || fail "$1 is not gzip'd"
    [ "$(od -An -tx1 -j3 -N5 "$1" | tr -d ' ')" = 0000000000 ] || fail "$1 keeps a name or time stamp (not gzip -n)"
    [ "$(od -An -tx1 -j8 -N1 "$1" | tr -d ' ')" = 02 ] || fail "$1 is not compressed with gzip -9"
}

step "man pages"
for p in "${programs[@]}"; do
    page=$share/man/man1/$p.1.gz
    [ -f "$page" ] || fail "no gzip'd man page for $p"
    check_gzip "$page"
    MANWIDTH=160 man -l "$page" 2>"$work/man.err" | col -bx >"$work/man.txt"
    [ ! -s "$work/man.err" ] || fail "man -l $p.1: $(cat "$work/man.err")"
    # Every line of --help stands in the page as it is.
    while IFS= read -r line; do
        [ -z "${line// /}" ] && continue
        grep -qF -- "$line" "$work/man.txt" || fail "$p.1 lacks the --help line: $line"
    done < <("$prefix/bin/$p" --help)
done

step "copyright and changelog"
doc=$share/doc/desksunduk
[ -f "$doc/copyright" ] || fail "no copyright file"
grep -qx 'License: Expat' "$doc/copyright" || fail "the copyright file names no Expat licence"
check_gzip "$doc/changelog.gz"
gzip -dc "$doc/changelog.gz" >"$work/changelog"
changelog_version=$(dpkg-parsechangelog -l "$work/changelog" -S Version)
[ "$changelog_version" = "$version" ] ||
    fail "the changelog's latest entry is for $changelog_version, the build is $version: add an entry to packaging/changelog"

step "installed programs"
check_versions "$prefix/bin"
check_conversion "$prefix/bin"
check_menu_start "$prefix/bin" DeskSundukKD
check_menu_start "$prefix/bin" DeskSunduk

step "Debian package"
(cd "$build" && cpack -G DEB -B "$work/package" >/dev/null) || fail "cpack failed"
debs=("$work"/package/*.deb)
[ -f "${debs[0]}" ] || fail "cpack made no .deb"
deb=${debs[0]}
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libc6 libsqlite3-0 libqt6core6 libqt6gui6 libqt6widgets6 libstdc++6 libxlsxwriter4; do
    [[ ", $depends," == *", $lib "* || ", $depends," == *", $lib,"* ]] || fail "Depends lacks $lib"
done
contents=$(dpkg-deb -c "$deb")
for f in usr/bin/DeskSunduk usr/bin/DeskSundukKD usr/bin/desksunduk-convert \
         usr/share/applications/DeskSunduk.desktop usr/share/man/man1/desksunduk-convert.1.gz \
         usr/share/metainfo/org.desksunduk.desksunduk.metainfo.xml \
         usr/share/doc/desksunduk/copyright usr/share/doc/desksunduk/changelog.gz; do
    grep -q " \./$f\$" <<<"$contents" || fail "the package lacks $f"
done
# The PDF module's own libraries are among the package's dependencies.
module=$(grep -o ' \./usr/lib/.*/desksunduk-pdf\.so$' <<<"$contents" | sed 's/^ \.\///') || fail "the package lacks the PDF module"
mkdir -p "$work/shlibs/debian" "$work/shlibs/root"
touch "$work/shlibs/debian/control"
dpkg-deb -x "$deb" "$work/shlibs/root"
module_depends=$(cd "$work/shlibs" && dpkg-shlibdeps -O "root/$module" 2>/dev/null) || fail "dpkg-shlibdeps cannot read the PDF module"
[[ "$module_depends" == *libqt6gui6* ]] || fail "the PDF module's dependencies lack libqt6gui6: $module_depends"
for lib in ${module_depends#shlibs:Depends=}; do
    lib=${lib%,}
    [[ "$lib" == lib* ]] || continue
    [[ ", $depends," == *", $lib "* || ", $depends," == *", $lib,"* ]] || fail "Depends lacks the PDF module's $lib"
done
# Resolving the package against the system's archive, as `apt install ./file.deb` does; only
# where the archive's lists are at hand.
if compgen -G "/var/lib/apt/lists/*_Packages*" >/dev/null; then
    apt-get install -s "$deb" >"$work/apt.txt" 2>&1 || fail "apt cannot install the package: $(tail -3 "$work/apt.txt")"
fi

step "lintian"
# Errors and warnings fail; of the notes, those on hardening do in an optimized build.
rc=0
lintian -I --fail-on error,warning "$deb" >"$work/lintian.txt" 2>"$work/lintian.err" || rc=$?
cat "$work/lintian.txt"
if [ "$rc" -ne 0 ]; then
    grep -q maintscript-calls-ldconfig "$work/lintian.txt" &&
        echo "hint: this build folder keeps CMAKE_INSTALL_LIBDIR=lib from before; reconfigure it with -U CMAKE_INSTALL_LIBDIR" >&2
    fail "lintian found errors or warnings ($rc): $(grep -v 'root privileges' "$work/lintian.err" || true)"
fi
if $optimized && grep -q ' hardening-' "$work/lintian.txt"; then
    fail "lintian finds programs of an optimized build without the hardening flags"
fi
# The PDF module is private: nothing for ldconfig to do.
dpkg-deb -e "$deb" "$work/control"
! grep -ls ldconfig "$work/control"/* || fail "maintainer scripts of the package call ldconfig"

step "programs of the unpacked package"
dpkg-deb -x "$deb" "$work/root"
if $optimized; then
    # Bound at start and position independent, as Debian's own builds (cmake/Hardening.cmake).
    for f in "${programs[@]/#/usr/bin/}" "$module"; do
        dynamic=$(readelf -d "$work/root/$f")
        grep -qE '\(FLAGS\) +BIND_NOW' <<<"$dynamic" && grep -q 'Flags: NOW' <<<"$dynamic" || fail "$f is not bound at start (BIND_NOW)"
        [[ "$f" == *.so ]] || grep -q 'Flags: NOW PIE' <<<"$dynamic" || fail "$f is not position independent"
        readelf -lW "$work/root/$f" | grep -q GNU_RELRO || fail "$f has no read-only relocations (RELRO)"
    done
fi
# Only the system's libraries, from the system's folders: no run path of any kind.
for f in "${programs[@]/#/usr/bin/}" "$module"; do
    ! readelf -d "$work/root/$f" | grep -qE '\((RUNPATH|RPATH)\)' || fail "$f carries a run path: $(readelf -d "$work/root/$f" | grep -E 'RUNPATH|RPATH')"
done
check_versions "$work/root/usr/bin"
check_conversion "$work/root/usr/bin"
check_menu_start "$work/root/usr/bin" DeskSunduk
echo "all install checks passed (package $(basename "$deb"))"
