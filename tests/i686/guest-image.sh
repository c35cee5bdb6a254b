#!/usr/bin/env bash
# Makes the emulated guest's kernel and initramfs in build/guest/: Debian's
# amd64 kernel (fetched once, unpacked, not installed), busybox and the
# modules that mount this machine's root over 9p and make a RAM disk.
#   guest-image.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$here/../../build/guest
mkdir -p "$out"
out=$(cd "$out" && pwd)
# In load order: 9p over virtio, then ext4 and the RAM disk driver.
modules="virtio_ring virtio virtio_pci_modern_dev virtio_pci_legacy_dev virtio_pci netfs fscache 9pnet 9pnet_virtio 9p
         crc16 mbcache jbd2 crc32c_generic ext4 brd"

if [ ! -f "$out/kernel/vmlinuz" ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  # The first match, with the whole list read: a reader that ends early
  # kills the writer, which pipefail reports.
  kpkg=$(LC_ALL=C apt-cache depends linux-image-amd64 | awk '/^ *Depends: linux-image-[0-9].*-amd64$/ && !k { k = $2 } END { print k }')
  [ -n "$kpkg" ] || { echo "guest-image: no linux-image package found"; exit 1; }
  (cd "$work" && apt-get download -qq -o APT::Sandbox::User=root "$kpkg")
  dpkg-deb -x "$work"/"$kpkg"_*.deb "$work/unpacked"
  rm -rf "$out/kernel"
  mkdir -p "$out/kernel/modules"
  for m in $modules; do
    file=$(find "$work/unpacked/lib/modules" -name "$m.ko" -print -quit)
    [ -n "$file" ] || { echo "guest-image: module $m is not in $kpkg"; exit 1; }
    cp "$file" "$out/kernel/modules/"
  done
  echo $modules > "$out/kernel/modules/order"
  cp "$work"/unpacked/boot/vmlinuz-* "$out/kernel/vmlinuz.part"
  mv "$out/kernel/vmlinuz.part" "$out/kernel/vmlinuz"
  echo "guest-image: kernel $kpkg"
fi

# The initramfs follows its init script.
if [ ! -f "$out/initramfs.img" ] || [ "$here/guest-init.sh" -nt "$out/initramfs.img" ]; then
  initrd=$(mktemp -d)
  mkdir -p "$initrd"/{bin,dev,proc,sys,host}
  cp /bin/busybox "$initrd/bin/busybox"
  cp -r "$out/kernel/modules" "$initrd/modules"
  cp "$here/guest-init.sh" "$initrd/init"
  chmod +x "$initrd/init"
  (cd "$initrd" && find . | /bin/busybox cpio -o -H newc 2>/dev/null | gzip -1) > "$out/initramfs.part"
  rm -rf "$initrd"
  mv "$out/initramfs.part" "$out/initramfs.img"
fi
