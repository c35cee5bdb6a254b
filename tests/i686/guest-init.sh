#!/bin/busybox sh
# The guest's init: mounts this machine's root over 9p at /host, gives it the
# guest's /proc, /sys and /dev and a /tmp of its own, runs the job named by
# molu.job= on the kernel command line inside it, and powers off. The job
# writes its own log and status files on the shared root.
/bin/busybox --install -s /bin
export PATH=/bin:/usr/sbin:/usr/bin:/sbin  # the last three for commands run in the chroot
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
# What udev would add, for bash's process substitution among others.
ln -s /proc/self/fd /dev/fd
ln -s /proc/self/fd/0 /dev/stdin
ln -s /proc/self/fd/1 /dev/stdout
ln -s /proc/self/fd/2 /dev/stderr
for m in $(cat /modules/order); do
  case $m in
    brd) insmod /modules/brd.ko rd_nr=1 rd_size=2097152 ;;  # one 2 GiB RAM disk
    *) insmod "/modules/$m.ko" ;;
  esac || echo "guest: cannot load $m"
done
job=
for word in $(cat /proc/cmdline); do
  case $word in molu.job=*) job=${word#molu.job=} ;; esac
done
if mount -t 9p -o trans=virtio,version=9p2000.L,msize=262144,cache=loose hostroot /host; then
  mount --rbind /proc /host/proc
  mount --rbind /sys /host/sys
  mount --rbind /dev /host/dev
  mkdir -p /host/dev/pts /host/dev/shm
  mount -t devpts devpts /host/dev/pts
  mount -t tmpfs tmpfs /host/dev/shm
  # /tmp: Wine's server socket cannot live on 9p, and tmpfs keeps no user
  # extended attributes, where Wine keeps a file's hidden and system flags.
  # A checkout that lives under /tmp stays visible at its own path.
  mkdir -p /oldtmp && mount --bind /host/tmp /oldtmp
  chroot /host mkfs.ext4 -q -F /dev/ram0 && mount -t ext4 /dev/ram0 /host/tmp && chmod 1777 /host/tmp &&
    case $job in
      /tmp/*/build/guest/*)
        checkout=${job%%/build/guest/*}
        mkdir -p "/host$checkout" && mount --bind "/oldtmp${checkout#/tmp}" "/host$checkout" ;;
    esac &&
    chroot /host /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
      /bin/bash "$job"
  sync
else
  echo "guest: cannot mount the host's root"
fi
poweroff -f
