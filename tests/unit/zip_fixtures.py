#!/usr/bin/env python3
"""Writes the widget packages that the package tests install, each made by
another ZIP writer: Python's zipfile (stored, deflated, data descriptors,
zip64), Info-ZIP zip (folder entries, a read-only file, a symbolic link; to a
pipe, with data descriptors; with zip64 records), libarchive's bsdtar, 7-Zip
and Java's jar (kept as bytes in jar.zip beside this script: a JDK is more
than the tests should install); and two hostile ones, written by hand: a zip
bomb and a package of 2 GiB."""
import io
import os
import shutil
import subprocess
import sys
import zipfile
import struct
import zlib

FILES = {
    "plugins/Clock/FRIMLET.ini": b"[Info]\r\nName=Clock\r\ndllName=clock.dll\r\n",
    "plugins/Clock/face.png": bytes(range(256)) * 40,
    "Res/Dll/clock.dll": b"MZ" + b"\x00\x90" * 3000,
}
FOLDERS = ["plugins/", "plugins/Clock/", "Res/", "Res/Dll/"]


class Unseekable(io.RawIOBase):
    """A stream zipfile cannot seek back in, so it writes data descriptors."""

    def __init__(self, sink):
        self.sink = sink

    def writable(self):
        return True

    def write(self, b):
        self.sink.write(b)
        return len(b)


def python_zip(path, method, descriptors=False, zip64=False):
    with open(path, "wb") as out:
        target = Unseekable(out) if descriptors else out
        with zipfile.ZipFile(target, "w", compression=method) as zf:
            for folder in FOLDERS:
                zf.writestr(zipfile.ZipInfo(folder), b"")
            for name, data in FILES.items():
                info = zipfile.ZipInfo(name)
                info.compress_type = method
                with zf.open(info, "w", force_zip64=zip64) as f:
                    f.write(data)


def infozip(path, root):
    for name, data in FILES.items():
        os.makedirs(os.path.join(root, os.path.dirname(name)), exist_ok=True)
        with open(os.path.join(root, name), "wb") as f:
            f.write(data)
    os.chmod(os.path.join(root, "Res/Dll/clock.dll"), 0o444)
    link = os.path.join(root, "plugins/Clock/escape")
    if not os.path.lexists(link):
        os.symlink("/etc", link)
    if os.path.exists(path):
        os.remove(path)
    # -y stores the link as a link; the installer must not make it.
    subprocess.run(["zip", "-q", "-r", "-y", "-6", path, "plugins", "Res"], cwd=root, check=True)


def tool_zip(path, root, command):
    """An archive of the tree made by an outside tool run in the tree."""
    if os.path.exists(path):
        os.remove(path)
    subprocess.run(command(path), cwd=root, check=True, stdout=subprocess.DEVNULL)


def plain_tree(root):
    """The package's files alone: no link, all writable."""
    for name, data in FILES.items():
        os.makedirs(os.path.join(root, os.path.dirname(name)), exist_ok=True)
        target = os.path.join(root, name)
        if os.path.exists(target):
            os.chmod(target, 0o644)
        with open(target, "wb") as f:
            f.write(data)


def _local(name, method, crc, csize, usize, extra=b""):
    n = name.encode()
    return struct.pack("<IHHHHHIIIHH", 0x04034B50, 45, 0, method, 0, 0x21, crc, csize, usize, len(n), len(extra)) + n + extra

def _central(name, method, crc, csize, usize, offset, extra=b""):
    n = name.encode()
    return struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 45, 45, 0, method, 0, 0x21, crc, csize, usize, len(n),
                       len(extra), 0, 0, 0, 0x20, offset) + n + extra

def _end(count, cd_size, cd_offset):
    return struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, count, count, cd_size, cd_offset, 0)

def bomb(path, entries=8, declared=4 << 30, real=16 << 20):
    """Entries that each declare 4 GiB (zip64 sizes) over a deflate stream of
    zeros: a package made to fill the disk of whoever unpacks it."""
    z = zlib.compressobj(9, zlib.DEFLATED, -15)
    data = z.compress(bytes(real)) + z.flush()
    crc = zlib.crc32(bytes(real))
    out, central = b"", b""
    for i in range(entries):
        name = f"plugins/Bomb/part{i}.bin"
        offset = len(out)
        local_extra = struct.pack("<HHQQ", 1, 16, declared, len(data))
        out += _local(name, 8, crc, 0xFFFFFFFF, 0xFFFFFFFF, local_extra) + data
        central_extra = struct.pack("<HHQQ", 1, 16, declared, len(data))
        central += _central(name, 8, crc, 0xFFFFFFFF, 0xFFFFFFFF, offset, central_extra)
    with open(path, "wb") as f:
        f.write(out + central + _end(entries, len(central), len(out)))

def big(path, size=2 << 30):
    """A package of 2 GiB on disk: a widget's description and one stored
    entry of 2 GiB, left as a hole in the file so that it costs no disk."""
    ini = b"[Info]\r\nName=Big\r\ndllName=big.dll\r\n"
    out = bytearray()
    central = b""
    name = "plugins/Big/FRIMLET.ini"
    central += _central(name, 0, zlib.crc32(ini), len(ini), len(ini), len(out))
    out += _local(name, 0, zlib.crc32(ini), len(ini), len(ini)) + ini
    name = "plugins/Big/movie.bin"
    offset = len(out)
    central += _central(name, 0, 0, size, size, offset)
    out += _local(name, 0, 0, size, size)
    with open(path, "wb") as f:
        f.write(out)
        f.seek(size, os.SEEK_CUR)
        cd_offset = f.tell()
        f.write(central + _end(2, len(central), cd_offset))


def main(out):
    os.makedirs(out, exist_ok=True)
    python_zip(os.path.join(out, "stored.zip"), zipfile.ZIP_STORED)
    python_zip(os.path.join(out, "deflated.zip"), zipfile.ZIP_DEFLATED)
    python_zip(os.path.join(out, "descriptors.zip"), zipfile.ZIP_DEFLATED, descriptors=True)
    python_zip(os.path.join(out, "zip64.zip"), zipfile.ZIP_DEFLATED, zip64=True)
    infozip(os.path.join(out, "infozip.zip"), os.path.join(out, "tree"))
    plain = os.path.join(out, "plain")
    plain_tree(plain)
    with open(os.path.join(out, "infozip-pipe.zip"), "wb") as f:
        # Written to a pipe, zip cannot seek back: data descriptors.
        zip_out = subprocess.Popen(["zip", "-q", "-r", "-", "plugins", "Res"], cwd=plain, stdout=subprocess.PIPE)
        shutil.copyfileobj(zip_out.stdout, f)
        if zip_out.wait() != 0:
            raise SystemExit("zip to a pipe failed")
    tool_zip(os.path.join(out, "infozip-zip64.zip"), plain,
             lambda p: ["zip", "-q", "-r", "-fz", p, "plugins", "Res"])
    tool_zip(os.path.join(out, "bsdtar.zip"), plain,
             lambda p: ["bsdtar", "--format", "zip", "-cf", p, "plugins", "Res"])
    tool_zip(os.path.join(out, "7zip.zip"), plain,
             lambda p: ["7z", "a", "-tzip", "-bd", p, "plugins", "Res"])
    shutil.copyfile(os.path.join(os.path.dirname(os.path.abspath(__file__)), "jar.zip"), os.path.join(out, "jar.zip"))
    bomb(os.path.join(out, "bomb.LMFWidget"))
    big(os.path.join(out, "big.LMFWidget"))


if __name__ == "__main__":
    main(sys.argv[1])
