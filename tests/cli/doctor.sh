#!/usr/bin/env bash
# scanlet-cli doctor over made-up systems, one for each thing that keeps a cradle from working,
# and over the virtual scanner: what it finds, what it says to do, its exit status, and that it
# changes nothing. A made-up system is the part of sysfs, /dev, udev's database, /proc and the
# account files that the doctor reads, laid out as on a running Linux below a folder that
# SCANLET_DOCTOR_ROOT names. Runs from the build tree and, in tests/packaging/deb-install.sh, from
# the installed package.
#   doctor.sh SCANLET-CLI CS1504-SIM
set -uo pipefail
cli=$1 sim=$2
work=$(mktemp -d)
sim_pids=()
cleanup() {
  for pid in "${sim_pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
status=0
failed() { echo "FAIL ($case): $*"; sed 's/^/  | /' "$work/out"; status=1; }

# --- made-up systems --------------------------------------------------------------------------

# A new system below $root: this process is root, no device, no other process.
new_system() {
  case=$1
  root=$work/systems/$1
  mkdir -p "$root/proc/self" "$root/proc/tty" "$root/etc" "$root/home/.config"
  set_user 0
  set_groups ""
  cat >"$root/proc/tty/drivers" <<'EOF'
/dev/tty             /dev/tty        5       0 system:/dev/tty
unknown              /dev/tty        4 1-63 console
serial_8250          /dev/ttyS       4 64-111 serial
pty_slave            /dev/pts      136 0-1048575 pty:slave
usbserial            /dev/ttyUSB   188 0-511 serial
EOF
}

# map LINE...: the port map file's lines.
map() {
  mkdir -p "$root/home/.config/scanlet"
  printf '%s\n' "$@" >"$root/home/.config/scanlet/ports.conf"
}

# set_user UID [GROUP...]: the doctor's user and groups, and the account files that name it.
set_user() {
  local uid=$1
  shift
  printf 'Name:\tscanlet-cli\nUid:\t%s\t%s\t%s\t%s\nGid:\t4100\t4100\t4100\t4100\nGroups:\t%s\n' \
    "$uid" "$uid" "$uid" "$uid" "$*" >"$root/proc/self/status"
  printf 'root:x:0:0:root:/root:/bin/bash\nclerk:x:%s:4100:Clerk:/home/clerk:/bin/bash\n' "$uid" >"$root/etc/passwd"
}

# set_groups LINES: /etc/group beyond root's and the user's own group.
set_groups() { printf 'root:x:0:\nstaff:x:4100:\n%s' "$1" >"$root/etc/group"; }

# add_adapter TTY VENDOR PRODUCT MANUFACTURER PRODUCT-NAME DRIVER SOCKET [SERIAL]: a USB-serial
# adapter in sysfs, its /dev/serial/by-id link, and its device node, a file of mode 0660 in the
# group dialout (gid 20 when this runs as root; the user's own group otherwise).
add_adapter() {
  local tty=$1 vendor=$2 product=$3 manufacturer=$4 name=$5 driver=$6 socket=$7 serial=${8:-}
  local usb=sys/devices/pci0000:00/0000:00:14.0/usb1/1-$socket
  local interface=$usb/1-$socket:1.0
  usb_device "$usb" "$vendor" "$product" "$manufacturer" "$name" "$socket" "$serial"
  ln -s "../../../../../../bus/usb/drivers/$driver" "$root/$interface/driver"
  mkdir -p "$root/$interface/$tty/tty/$tty" "$root/sys/class/tty" "$root/dev/serial/by-id"
  ln -s "../../../../../../../bus/usb-serial/drivers/$driver" "$root/$interface/$tty/driver"
  echo "188:${tty: -1}" >"$root/$interface/$tty/tty/$tty/dev"
  ln -s "../../../$tty" "$root/$interface/$tty/tty/$tty/device"
  ln -s "../../${interface#sys/}/$tty/tty/$tty" "$root/sys/class/tty/$tty"
  ln -s "../../$tty" "$root/dev/serial/by-id/usb-${manufacturer// /_}_${name// /_}${serial:+_$serial}-if00-port0"
  : >"$root/dev/$tty"
  chmod 0660 "$root/dev/$tty"
  if [ "$(id -u)" = 0 ]; then chown 0:20 "$root/dev/$tty"; fi
  dialout=$(stat -c %g "$root/dev/$tty")
}

# add_serial_port TTY MINOR: a serial port of the board (major 4), and its device node.
add_serial_port() {
  local tty=$1 folder=$root/sys/devices/platform/serial8250/tty/$1
  mkdir -p "$folder" "$root/sys/class/tty" "$root/sys/bus/platform/drivers/serial8250" "$root/dev"
  echo "4:$2" >"$folder/dev"
  echo 4 >"$folder/type"
  ln -s ../../../serial8250 "$folder/device"
  [ -e "$root/sys/devices/platform/serial8250/driver" ] ||
    ln -s ../../../bus/platform/drivers/serial8250 "$root/sys/devices/platform/serial8250/driver"
  ln -s "../../devices/platform/serial8250/tty/$tty" "$root/sys/class/tty/$tty"
  : >"$root/dev/$tty"
  chmod 0666 "$root/dev/$tty"
}

# add_login PID NAME MAJOR MINOR: a process whose controlling terminal is that device, holding it open.
add_login() {
  add_process "$1" "$2" "/dev/ttyS$(($4 - 64))"
  printf '%s (%s) S 1 %s %s %s 0 4194560\n' "$1" "$2" "$1" "$1" $((($3 << 8) | $4)) >"$root/proc/$1/stat"
}

# claimed_adapter VENDOR PRODUCT MANUFACTURER PRODUCT-NAME SOCKET: a USB device whose interface a
# program holds through usbfs, so that no serial device serves it.
claimed_adapter() {
  local usb=sys/devices/pci0000:00/0000:00:14.0/usb1/1-$5
  usb_device "$usb" "$1" "$2" "$3" "$4" "$5" ""
  ln -s ../../../../../../bus/usb/drivers/usbfs "$root/$usb/1-$5:1.0/driver"
}

usb_device() {
  local usb=$1 socket=$6
  mkdir -p "$root/$usb/1-$socket:1.0" "$root/sys/bus/usb/devices"
  echo "$2" >"$root/$usb/idVendor"
  echo "$3" >"$root/$usb/idProduct"
  echo "$4" >"$root/$usb/manufacturer"
  printf '%b\n' "$5" >"$root/$usb/product"
  [ -n "$7" ] && echo "$7" >"$root/$usb/serial"
  echo 1 >"$root/$usb/busnum"
  echo $((socket + 2)) >"$root/$usb/devnum"
  echo "189:$((socket + 1))" >"$root/$usb/dev"
  ln -s "../../../devices/pci0000:00/0000:00:14.0/usb1/1-$socket" "$root/sys/bus/usb/devices/1-$socket"
  ln -s "../../../devices/pci0000:00/0000:00:14.0/usb1/1-$socket/1-$socket:1.0" \
    "$root/sys/bus/usb/devices/1-$socket:1.0"
}

# add_process PID NAME [OPEN-FILE...]
add_process() {
  local folder=$root/proc/$1 fd=3
  mkdir -p "$folder/fd"
  echo "$2" >"$folder/comm"
  printf '%s\0' "$2" >"$folder/cmdline"
  shift 2
  for file in "$@"; do ln -s "$file" "$folder/fd/$fd"; fd=$((fd + 1)); done
}

# The system a cradle works on: the Prolific adapter as COM1, clerk in its group.
sound_system() {
  new_system "$1"
  add_adapter ttyUSB0 067b 2303 "Prolific Technology Inc." "USB-Serial Controller" pl2303 2 A1B2
  set_user 4242 4100 "$dialout"
  set_groups "dialout:x:$dialout:clerk
"
}
by_id=/dev/serial/by-id/usb-Prolific_Technology_Inc._USB-Serial_Controller_A1B2-if00-port0

# Every path below the root with its mode and contents or link target.
snapshot() {
  (cd "$root" && find . -printf '%p %m %l\n' | sort && find . -type f -exec md5sum {} + | sort)
}

# --- running it -------------------------------------------------------------------------------

# doctor [ARGUMENT...]: runs it over $root (none: the running system); $com1 is SCANLET_COM1.
doctor() {
  local unset=() variable
  for variable in $(compgen -e | grep '^SCANLET_COM'); do unset+=(-u "$variable"); done
  local environment=(env "${unset[@]}")
  if [ -n "${root:-}" ]; then
    environment+=("SCANLET_DOCTOR_ROOT=$root" "XDG_CONFIG_HOME=$root/home/.config")
  else
    environment+=("XDG_CONFIG_HOME=$work/config")
  fi
  [ -n "${com1:-}" ] && environment+=("SCANLET_COM1=$com1")
  "${environment[@]}" timeout 60 "$cli" doctor "$@" >"$work/out" 2>"$work/err" </dev/null
  echo $? >"$work/status"
}

exit_status() { [ "$(cat "$work/status")" = "$1" ] || failed "exit status $(cat "$work/status"), not $1"; }

# finds LEVEL CHECK TEXT...: a line of that check at that level holds every text.
finds() {
  local level=$1 check=$2 line text found
  shift 2
  while IFS= read -r line; do
    [[ $line == "$(printf '%-8s %s: ' "$level" "$check")"* ]] || continue
    found=1
    for text in "$@"; do [[ $line == *"$text"* ]] || found=; done
    [ -n "$found" ] && return 0
  done <"$work/out"
  failed "no \"$level $check\" line with: $*"
}

lacks() { ! grep -q "^$(printf '%-8s %s: ' "$1" "$2")" "$work/out" || failed "a \"$1 $2\" line"; }

# start_sim NAME ARGUMENT...: a virtual scanner, its input kept open; its device in $device.
start_sim() {
  local name=$1 fd
  shift
  mkfifo "$work/$name.in"
  "$sim" --state "$work/$name.state" "$@" <"$work/$name.in" >"$work/$name.out" 2>/dev/null &
  sim_pids+=($!)
  exec {fd}>"$work/$name.in"
  for _ in $(seq 100); do [ -s "$work/$name.out" ] && break; sleep 0.05; done
  device=$(head -n 1 "$work/$name.out")
}

# --- what blocks the port: the finding, what to do, status 3, the scanner not asked, nothing changed

blocked() {  # blocked CHECK TEXT...
  local before
  before=$(snapshot)
  doctor
  exit_status 3
  finds problem "$@"
  finds hint scanner "not asked"
  [ "$(snapshot)" = "$before" ] || failed "the made-up system changed"
}

new_system "nothing maps the port"
blocked port "nothing maps COM1" "SCANLET_COM1" 'add the line "COM1 = /dev/ttyUSB0" to'

sound_system "not in the device's group"
set_groups "dialout:x:$dialout:
"
set_user 4242 4100
blocked access "clerk may not open /dev/ttyUSB0 read-write" "the group dialout (-rw-rw----)" \
  "sudo adduser clerk dialout, then log out and in again"

sound_system "group added after login"
set_user 4242 4100
blocked access "clerk was added to the group dialout after this login" "log out and in again" "newgrp dialout"

sound_system "no group may open it"
chmod 0600 "$root/dev/ttyUSB0"
blocked access "clerk may not open /dev/ttyUSB0" "-rw-------" "no group may"

sound_system "another program holds it"
add_process 777 minicom /dev/null /dev/ttyUSB0
add_process 778 bash /dev/pts/1
blocked "in use" "minicom (pid 777) has /dev/ttyUSB0 open" "kill 777"

sound_system "ModemManager probes it"
add_process 612 ModemManager /dev/ttyUSB0
blocked "in use" "ModemManager (pid 612) has /dev/ttyUSB0 open" "run the doctor again shortly"

new_system "brltty took the adapter"
claimed_adapter 1a86 7523 "QinHeng Electronics" "USB Serial" 3
mkdir -p "$root/usr/bin" "$root/home/.config/scanlet"
: >"$root/usr/bin/brltty"
add_process 900 brltty
echo "COM1 = /dev/ttyUSB0" >"$root/home/.config/scanlet/ports.conf"
blocked brltty "brltty (pid 900) has taken the USB 1a86:7523 (QinHeng Electronics USB Serial)" \
  "sudo apt-get remove brltty"
finds problem exists "/dev/ttyUSB0 does not exist"

sound_system "the mapped device is missing"
mkdir -p "$root/home/.config/scanlet"
printf '# desk\nCOM1 = /dev/ttyUSB7\n' >"$root/home/.config/scanlet/ports.conf"
blocked exists "/dev/ttyUSB7 does not exist"
finds ok port "COM1 is /dev/ttyUSB7 (from line 2 of the port map $root/home/.config/scanlet/ports.conf)"

# A port map the library refuses to read maps nothing: the doctor says so, as opening the port does.
new_system "a port map that is a FIFO"
mkdir -p "$root/home/.config/scanlet"
mkfifo "$root/home/.config/scanlet/ports.conf"
blocked port "cannot look up COM1: $root/home/.config/scanlet/ports.conf is a FIFO, not a regular file"
lacks ok port
lacks problem exists

new_system "a port map that leads to /dev/zero"
mkdir -p "$root/home/.config/scanlet"
ln -s /dev/zero "$root/home/.config/scanlet/ports.conf"
blocked port "cannot look up COM1" "ports.conf is a character device, not a regular file"
lacks ok port

# What is no serial port is not opened, and its holders are none of the doctor's business.
sound_system "COM1 is a folder"
map "COM1 = /"
blocked exists "/ is not a serial port: it is a folder" "map COM1 to the cradle's serial device"
lacks ok access

sound_system "COM1 is /dev/null"
ln -s /dev/null "$root/dev/null"
add_process 777 bash /dev/null
map "COM1 = /dev/null"
blocked exists "/dev/null is not a serial port: it is the character device 1:3, which no terminal driver serves"
lacks problem "in use"

sound_system "COM1 is a virtual console"
ln -s /dev/tty1 "$root/dev/tty1"
map "COM1 = /dev/tty1"
blocked exists "/dev/tty1 is not a serial port: it is a terminal of the kind \"console\""

# A lock file of a program that runs blocks the port; one of a program that has ended is only
# reported (opening the port removes it), unless this user may not remove it.
sound_system "a program that runs holds the lock"
add_process 4321 minicom
mkdir -p "$root/var/lock"
printf '%10d\n' 4321 >"$root/var/lock/LCK..ttyUSB0"
blocked lock "minicom (pid 4321) holds the lock file /var/lock/LCK..ttyUSB0" "fails as busy"

sound_system "a stale lock that this user may not remove"
mkdir -p "$root/var/lock"
chmod 1777 "$root/var/lock"
printf '4322\nminicom\nhost\n' >"$root/var/lock/LCK..ttyUSB0"
blocked lock "was left by process 4322 (minicom), which no longer runs, and clerk may not remove it" \
  "sudo rm /var/lock/LCK..ttyUSB0"

sound_system "a stale lock"
mkdir -p "$root/var/lock"
printf '4322\nminicom\nhost\n' >"$root/var/lock/LCK..ttyUSB0"
chmod 0777 "$root/var/lock"
before=$(snapshot)
doctor
finds hint lock "the lock file /var/lock/LCK..ttyUSB0 was left by process 4322 (minicom), which no longer runs" \
  "opening the port removes it"
lacks problem lock
[ "$(snapshot)" = "$before" ] || failed "the made-up system changed"
# A lock file in /tmp, while /var/lock takes them, is none that a serial program's open looks at.
mkdir -p "$root/tmp"
mv "$root/var/lock/LCK..ttyUSB0" "$root/tmp/LCK..ttyUSB0"
doctor
lacks hint lock

# The console and a getty's line are left out of the automatic order, and the doctor says why;
# mapped by hand, either is a problem, and the getty is not a program to kill.
new_system "the console and a getty's line"
add_serial_port ttyS0 64
add_serial_port ttyS1 65
add_serial_port ttyS2 66
mkdir -p "$root/sys/class/tty/console"
echo "tty0 ttyS0" >"$root/sys/class/tty/console/active"
add_login 612 agetty 4 65
add_process 700 bash /dev/pts/3
printf '700 (bash) S 1 700 700 %s 0\n' $(((136 << 8) | 3)) >"$root/proc/700/stat"
doctor
finds ok port "COM1 is /dev/ttyS2 (serial device 1 of 1 found)"
finds hint "automatic order" "/dev/ttyS0 is left out of the automatic COMn order: it is the system's console"
finds hint "automatic order" "/dev/ttyS1 is left out" "agetty (pid 612) has it as its terminal" \
  "sudo systemctl disable --now serial-getty@ttyS1"
grep -q "automatic order: /dev/ttyS2" "$work/out" && failed "ttyS2 is said to be left out"
doctor --port COM2
exit_status 3
finds problem port "nothing maps COM2" "3 serial devices present, 2 of them kept by the system for itself"
com1=/dev/ttyS1 doctor
exit_status 3
finds problem "in use" "COM1 maps to /dev/ttyS1, which the system keeps for itself: agetty (pid 612)"
! grep -q "kill 612" "$work/out" || failed "the doctor says to kill the getty"
com1=/dev/ttyS0 doctor
finds problem "in use" "COM1 maps to /dev/ttyS0, which the system keeps for itself: it is the system's console"

# --- the mapping and the devices: where COMn comes from, stable names, IDs, drivers ---------------

sound_system "the mapping and the devices"
add_adapter ttyACM0 05e0 1701 Symbol 'Cradle\033[2J' cdc_acm 3
mkdir -p "$root/home/.config/scanlet"
printf '# desk\nCOM2 = %s\n' "$by_id" >"$root/home/.config/scanlet/ports.conf"
doctor
finds ok port "COM1 is /dev/ttyACM0 (serial device 1 of 2 found, a USB adapter)"
finds ok device "/dev/ttyACM0 (COM1)" "USB 05e0:1701 (Symbol Cradle?[2J)" "driver cdc_acm"
finds ok device "/dev/ttyUSB0: $by_id" "USB 067b:2303" "serial number A1B2" "driver pl2303"
doctor --port COM2
finds ok port "COM2 is $by_id" "from line 2 of the port map"
finds ok exists "$by_id (/dev/ttyUSB0)"
finds ok device "/dev/ttyUSB0 (COM2)"
lacks hint "stable name"
com1=/dev/ttyUSB0 doctor
finds ok port "COM1 is /dev/ttyUSB0 (from the environment variable SCANLET_COM1)"
finds hint "stable name" "add the line \"COM1 = $by_id\" to"

# --- the virtual scanner behind the made-up adapter: hints, the scanner's answer, the udev rule -----

start_sim cradle --no-pacing --generate 3 --clock 2026-01-02T03:04:05
sound_system "hints and the scanner's answer"
rm "$root/dev/ttyUSB0"
ln -s "$device" "$root/dev/ttyUSB0"
set_user "$(stat -L -c %u "$root/dev/ttyUSB0")" 4100
add_process 612 ModemManager
mkdir -p "$root/usr/bin"
: >"$root/usr/bin/brltty"
claimed_adapter 1a86 7523 "QinHeng Electronics" "USB Serial" 4
add_process 900 brltty
doctor
exit_status 0
finds ok access "may open /dev/ttyUSB0 read-write, as"
finds ok "in use" "no other program has /dev/ttyUSB0 open"
finds hint ModemManager "runs (pid 612)" "ID_MM_DEVICE_IGNORE=1"
finds hint brltty "USB 1a86:7523"
finds ok scanner "device ID 000A1B2C3D4E5F60" "software version SIM01.00" "3 barcodes"
finds hint clock "2026-01-02T03:04:05" "behind this computer's" "scanlet-cli --port COM1 set-time"
# The command it prints fills in the adapter's IDs; as shipped, the rule matches nothing.
command=$(sed -n 's/^hint     udev rule: to name \/dev\/ttyUSB0 \/dev\/cs1504 .*run: \(sed .*\) | sudo tee \/etc\/udev\/rules.d\/60-scanlet-cradle.rules .*/\1/p' "$work/out")
if [ -z "$command" ]; then
  failed "no command that installs the udev rule"
else
  rule=$(sh -c "$command")
  grep -qF 'SUBSYSTEM=="tty", ATTRS{idVendor}=="067b", ATTRS{idProduct}=="2303", SYMLINK+="cs1504", ENV{ID_MM_DEVICE_IGNORE}="1"' <<<"$rule" ||
    failed "the installed rule does not name 067b:2303: $rule"
  ! grep -q '@VENDOR@\|@PRODUCT@' <<<"$rule" || failed "the installed rule keeps a placeholder"
  shipped=${command##* }
  shipped=${shipped//\'/}
  ! grep -v '^#' "$shipped" | grep -q 'ATTRS{idVendor}=="[0-9a-f]' || failed "the rule as shipped names an adapter"
fi
# Once the rule is in effect, both say so.
ln -s ttyUSB0 "$root/dev/cs1504"
mkdir -p "$root/run/udev/data"
printf 'S:cs1504\nE:ID_MM_DEVICE_IGNORE=1\n' >"$root/run/udev/data/c188:0"
doctor --port /dev/cs1504
exit_status 0
finds ok "udev rule" "/dev/cs1504 names /dev/ttyUSB0"
finds ok ModemManager "leaves /dev/ttyUSB0 alone"
finds hint clock "scanlet-cli --port /dev/cs1504 set-time"
# It asked, and changed nothing in the scanner.
for count in "erases 0" "clock-sets 0" "power-downs 0" "barcodes 3"; do
  grep -qx "$count" "$work/cradle.state" || failed "the scanner's state lacks \"$count\""
done

# --- the running system, with the virtual scanner as COM1 -------------------------------------------

root=
case="the running system"
start_sim desk --no-pacing --generate 2
com1=$device doctor
exit_status 0
finds ok port "COM1 is $device" "SCANLET_COM1"
finds hint "in use" "cs1504-sim" "pseudo-terminal"
finds ok clock "this computer's"
lacks hint lock
# What the doctor says of a stale lock is what its question to the scanner does: the open removes it.
if [ -d /var/lock ] && [ -w /var/lock ]; then
  sh -c 'exit 0' &
  dead=$!
  wait "$dead"
  lock=/var/lock/LCK..$(basename "$(dirname "$device")")_$(basename "$device")
  printf '%s\nminicom\n\n' "$dead" >"$lock"
  com1=$device doctor
  exit_status 0
  finds hint lock "the lock file $lock was left by process $dead (minicom), which no longer runs" \
    "opening the port removes it" "the doctor's own question to the scanner"
  finds ok scanner "2 barcodes"
  [ ! -e "$lock" ] || { failed "the stale lock $lock is still there"; rm -f "$lock"; }
else
  echo "skipped: /var/lock is not writable here, so no stale lock of the running system is tried"
fi
start_sim away --no-pacing --cradle /nonexistent/cradle
com1=$device doctor
exit_status 4
finds problem scanner "did not answer"

case="its own command line"
doctor --erase
exit_status 2
grep -q -- "--erase does not belong to doctor" "$work/err" && grep -qx "Try 'scanlet-cli --help'." "$work/err" ||
  failed "--erase is not refused as a usage error"
doctor now
exit_status 2

[ $status = 0 ] && echo "the doctor finds what blocks a port, and says what to do"
exit $status
