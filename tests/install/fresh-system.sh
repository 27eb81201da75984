#!/usr/bin/env bash
# The README's commands as a new user runs them on a fresh minimal Debian 12 (debootstrap's
# minbase variant of bookworm): that they work, what each one installs and how long it takes.
#   bash tests/install/fresh-system.sh WORK_DIR [TREE...]   (by default all three trees)
# As root (debootstrap, chroot, mounts), from a git checkout, whose HEAD each tree gets as a
# clone; with DISPLAY naming an X server with a window manager, on which the viewer's windows
# are waited for and photographed (WORK_DIR/*.png). The Debian mirror is the one apt uses here.
# Three trees in WORK_DIR, left there for a look (with nothing mounted):
#   developer  run.sh as a user without sudo (it must say what to do), then as root run.sh
#              (until the window shows), test.sh and package.sh, and the package installed
#   packager   package.sh alone
#   desktop    the package alone, installed without recommended packages, with the tools a
#              desktop asks about files with: the MIME type and the default application for it,
#              the thumbnailer run as a file manager runs it, the viewer's window and its font
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: bash tests/install/fresh-system.sh WORK_DIR [TREE...]" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "fresh-system: run as root" >&2; exit 2; }
[ -n "${DISPLAY:-}" ] || { echo "fresh-system: DISPLAY names no X server" >&2; exit 2; }
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$1"
work=$(cd "$1" && pwd)
shift
trees=("$@")
wanted() { [ ${#trees[@]} -eq 0 ] || printf '%s\n' "${trees[@]}" | grep -qx "$1"; }
fail() { echo "fresh-system: $*" >&2; exit 1; }

# The mirror apt uses here (a deb822 .sources file or a one-line .list), and its security suite.
mirror=$(cat /etc/apt/sources.list.d/*.sources 2> /dev/null |
    sed -n 's|^URIs: *\(http[^ ]*/debian\)/*$|\1|p' | head -n 1)
[ -n "$mirror" ] || mirror=$(cat /etc/apt/sources.list 2> /dev/null |
    sed -n 's|^deb  *\(http[^ ]*/debian\)/* .*|\1|p' | head -n 1)
[ -n "$mirror" ] || fail "no Debian mirror in /etc/apt/sources.list*"

summary="$work/summary.txt"
: > "$summary"
note() { echo "$*" | tee -a "$summary"; }

if [ ! -f "$work/base.tar" ]; then
    start=$SECONDS
    debootstrap --variant=minbase bookworm "$work/base" "$mirror" > "$work/debootstrap.log" 2>&1 ||
        fail "debootstrap failed: see $work/debootstrap.log"
    tar -C "$work/base" -cf "$work/base.tar" .
    rm -rf "$work/base"
    note "debootstrap minbase bookworm from $mirror: $((SECONDS - start)) s"
fi

mounted=()
unmount_all() {
    local m
    for m in "${mounted[@]}"; do umount -R -l "$m" 2> /dev/null || true; done
    mounted=()
}
trap unmount_all EXIT

# A fresh tree NAME with /proc and /dev, the host's name servers, the release's usual suites,
# a clone of the checkout in /root/quorimap and one for the user "newuser".
make_tree() {
    local tree="$work/$1"
    if [ -e "$tree" ]; then
        findmnt -R "$tree" > /dev/null && fail "$tree has file systems mounted"
        rm -rf "$tree"
    fi
    mkdir -p "$tree"
    tar -C "$tree" -xf "$work/base.tar"
    cat > "$tree/etc/apt/sources.list" <<EOF
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb ${mirror%/debian}/debian-security bookworm-security main
EOF
    cp /etc/resolv.conf "$tree/etc/resolv.conf"
    mount -t proc proc "$tree/proc" && mounted+=("$tree/proc")
    mount --rbind /dev "$tree/dev" && mounted+=("$tree/dev")
    git clone -q "$source_dir" "$tree/root/quorimap"
    chroot "$tree" useradd -m newuser
    git clone -q "$source_dir" "$tree/home/newuser/quorimap"
    chroot "$tree" chown -R newuser:newuser /home/newuser/quorimap
}

# in TREE [--user] COMMAND: COMMAND run by bash in the tree's checkout, with a fresh system's
# environment (and no terminal), as root or as newuser. The command line is left in $argv.
in_tree() {
    local tree="$work/$1" user=root home=/root
    shift
    if [ "$1" = --user ]; then user=newuser home=/home/newuser; shift; fi
    argv=(chroot --userspec=$user:$user "$tree" /usr/bin/env -i HOME=$home USER=$user
        LANG=C.UTF-8 PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
        DISPLAY="$DISPLAY" TERM=dumb /bin/bash -c "cd ~/quorimap 2> /dev/null; $1")
    [ -n "${only_argv:-}" ] || "${argv[@]}" < /dev/null
}

packages() { chroot "$work/$1" dpkg-query -W -f '${Package}\n' | sort; }

# step TREE NAME COMMAND: runs COMMAND in TREE, notes its time and what it installed.
step() {
    local tree=$1 name=$2 command=$3 start status=0
    packages "$tree" > "$work/$tree.before"
    start=$SECONDS
    in_tree "$tree" "$command" > "$work/$tree.$name.log" 2>&1 || status=$?
    packages "$tree" | comm -13 "$work/$tree.before" - > "$work/$tree.$name.packages"
    note "$tree: $command: exit $status, $((SECONDS - start)) s," \
        "$(wc -l < "$work/$tree.$name.packages") packages installed ($work/$tree.$name.packages)"
    [ $status -eq 0 ] || fail "$tree: $command failed: see $work/$tree.$name.log"
}

# shows TREE NAME COMMAND: starts COMMAND in TREE, notes how long until a window shows on the
# display, photographs the screen into WORK_DIR/NAME.png and ends the program.
shows() {
    local tree=$1 name=$2 command=$3 start pid
    packages "$tree" > "$work/$tree.before"
    start=$SECONDS
    only_argv=1 in_tree "$tree" "exec $command"
    "${argv[@]}" < /dev/null > "$work/$tree.$name.log" 2>&1 &
    pid=$!
    until xdotool search --onlyvisible --class '^quorimap$' > /dev/null 2>&1; do
        kill -0 $pid 2> /dev/null || fail "$tree: $command ended: see $work/$tree.$name.log"
        sleep 0.5
    done
    note "$tree: $command: the window after $((SECONDS - start)) s," \
        "$(packages "$tree" | comm -13 "$work/$tree.before" - | tee "$work/$tree.$name.packages" |
            wc -l) packages installed ($work/$tree.$name.packages)"
    sleep 2
    import -window root "$work/$name.png"
    # The command is exec'd down to the viewer (run.sh execs it too): this process is the window's.
    kill $pid
    wait $pid 2> /dev/null || true
}

if wanted developer; then
    make_tree developer
    status=0
    in_tree developer --user "bash scripts/run.sh" > "$work/developer.no-sudo.log" 2>&1 || status=$?
    [ $status -ne 0 ] || fail "run.sh without root or sudo did not stop"
    grep -q "su -c 'bash .*setup.sh viewer'" "$work/developer.no-sudo.log" ||
        fail "run.sh without sudo did not say what to do: $(cat "$work/developer.no-sudo.log")"
    note "developer: bash scripts/run.sh as newuser without sudo: exit $status:" \
        "$(grep -m 1 'su -c' "$work/developer.no-sudo.log")"
    shows developer run "bash scripts/run.sh"
fi

if wanted packager; then
    make_tree packager
    step packager package "bash scripts/package.sh"
fi

if wanted desktop; then
    deb=$(echo "$work"/packager/root/quorimap/build/package/quorimap_*.deb)
    [ -f "$deb" ] || fail "no package from the packager's tree"
    make_tree desktop
    cp "$deb" "$work/desktop/root/"
    apt="apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq"
    step desktop install "$apt --no-install-recommends /root/$(basename "$deb")"
    note "desktop: fonts installed:" $(in_tree desktop \
        "dpkg-query -W -f '\${db:Status-Abbrev} \${Package}\n' 'fonts-*' | awk '\$1 == \"ii\" { print \$2 }'")
    # The window before anything else is installed: its menus have glyphs from the package's
    # dependencies alone.
    shows desktop desktop "quorimap /usr/share/doc/quorimap/examples/mesh.layout"
    step desktop xdg "$apt xdg-utils shared-mime-info desktop-file-utils"
    type=$(in_tree desktop "sed -n 's/.*<mime-type type=\"\\([^\"]*\\)\".*/\\1/p' /usr/share/mime/packages/*.Quorimap.xml")
    got=$(in_tree desktop "cd /tmp && cp /usr/share/doc/quorimap/examples/square.layout x.layout && xdg-mime query filetype x.layout")
    [ "$got" = "$type" ] || fail "xdg-mime query filetype x.layout gave '$got', not $type"
    note "desktop: xdg-mime query filetype x.layout: $got"
    got=$(in_tree desktop "xdg-mime query default $type")
    [ "$got" = org.quorimap.Quorimap.desktop ] || fail "xdg-mime query default $type gave '$got'"
    note "desktop: xdg-mime query default $type: $got"
    # The thumbnailer's command as a file manager runs it: %s, %i, %u and %o filled in, word by
    # word.
    exec_line=$(in_tree desktop "sed -n 's/^Exec=//p' /usr/share/thumbnailers/*.thumbnailer")
    command=$(sed 's|%s|256|g; s|%i|/tmp/x.layout|g; s|%u|file:///tmp/x.layout|g; s|%o|/tmp/x.png|g' <<< "$exec_line")
    in_tree desktop "$command" || fail "the thumbnailer's command failed: $command"
    got=$(od -An -tu4 --endian=big -j16 -N8 "$work/desktop/tmp/x.png" | xargs)
    [ "$got" = "256 256" ] || fail "the thumbnail is $got, not 256 256"
    note "desktop: $command: a PNG of $got"
fi

# The rest of the developer's commands. The tests start X servers of their own, whose abstract
# sockets a network namespace of their own keeps apart from the host's; the packages are
# installed first, with the network.
if wanted developer; then
    step developer setup-test "bash scripts/setup.sh test"
    start=$SECONDS
    status=0
    unshare --net sh -c 'ip link set lo up; exec "$@"' sh \
        chroot "$work/developer" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        /bin/bash -c "cd ~/quorimap && bash scripts/test.sh" > "$work/developer.test.log" 2>&1 ||
        status=$?
    note "developer: bash scripts/test.sh: exit $status, $((SECONDS - start)) s"
    [ $status -eq 0 ] || fail "test.sh failed: see $work/developer.test.log"
    step developer package "bash scripts/package.sh"
    step developer install "DEBIAN_FRONTEND=noninteractive apt-get install -y -qq ./build/package/quorimap_*.deb"
fi
unmount_all
note "fresh-system: all passed; summary in $summary"
