#!/bin/bash
# Sets the readers' figures beside those of top, vmstat, free and /proc/diskstats over the same
# four seconds, under a little CPU and disk load made for the purpose.
#
#   tools/compare-readings.sh [build directory [disk]]   (default: build, the first whole
#                                                         physical disk of /proc/diskstats)
set -euo pipefail
readings="${1:-build}/tools/velvane-readings"
# A whole physical disk has a device link in /sys/block (nvme0n1 and mmcblk0 included; partitions,
# loop, zram and device-mapper devices have none), as the readers count them.
first_disk() {
  local name
  for name in $(awk '{print $3}' /proc/diskstats); do
    [[ -e /sys/block/$name/device ]] && { echo "$name"; return; }
  done
}
disk=${2:-$(first_disk)}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

for _ in 1 2 3; do timeout 6 sh -c 'while :; do :; done' & done
(for _ in $(seq 12); do
     dd if=/dev/zero of="$scratch/load" bs=1M count=16 oflag=direct status=none
     dd if="$scratch/load" of=/dev/null bs=1M iflag=direct status=none
     sleep 0.4
 done) &
sleep 0.5

before=$(awk -v d="$disk" '$3==d {print $6, $10}' /proc/diskstats)
"$readings" 4 > "$scratch/readings" &
vmstat -w 4 2 > "$scratch/vmstat" &
top -bn2 -d4 | grep '^%Cpu' | tail -1 > "$scratch/top" &
sleep 4
after=$(awk -v d="$disk" '$3==d {print $6, $10}' /proc/diskstats)
wait

echo "== velvane-readings"; cat "$scratch/readings"
echo "== vmstat 4 2 (second line: the same four seconds)"; cat "$scratch/vmstat"
echo "== top, second frame"; cat "$scratch/top"
echo "== free -b, just after"; free -b
read -r read0 write0 <<< "$before"
read -r read1 write1 <<< "$after"
echo "== /proc/diskstats, $disk over the four seconds"
awk -v r0="$read0" -v r1="$read1" -v w0="$write0" -v w1="$write1" \
    'BEGIN { printf "read %.3f MB/s, write %.3f MB/s\n", (r1-r0)*512/1048576/4, (w1-w0)*512/1048576/4 }'
