#!/usr/bin/python3
"""Fails when a program's unwind lookup table (.eh_frame_hdr) leaves out a function's unwind
rules: an exception passing through that function aborts the process. GCC gives an empty cold
part a zero-length entry at the address where the next function's cold part starts, and lld keeps
one lookup entry per address, sometimes the empty one."""
import re
import struct
import subprocess
import sys


def section(program, name):
    listing = subprocess.run(["readelf", "-S", "-W", program], capture_output=True, text=True,
                             check=True).stdout
    for line in listing.splitlines():
        fields = line.split("]", 1)[-1].split()
        if fields and fields[0] == name:
            return int(fields[2], 16), int(fields[3], 16), int(fields[4], 16)
    return None


def lookup_table(program):
    address, offset, size = section(program, ".eh_frame_hdr")
    with open(program, "rb") as file:
        file.seek(offset)
        header = file.read(size)
    version, _, count_encoding, table_encoding = header[:4]
    # The layout every linker here writes: pc-relative frame pointer, a 4-byte count, and
    # entries of two 4-byte offsets from the header.
    if version != 1 or count_encoding != 0x03 or table_encoding != 0x3B:
        sys.exit(f"{program}: unexpected .eh_frame_hdr encoding")
    (count,) = struct.unpack_from("<I", header, 8)
    table = {}
    for index in range(count):
        start, entry = struct.unpack_from("<ii", header, 12 + 8 * index)
        table[address + start] = address + entry
    return table


def main():
    failed = False
    for program in sys.argv[1:]:
        table = lookup_table(program)
        frames_address = section(program, ".eh_frame")[0]
        frames = subprocess.run(["readelf", "--debug-dump=frames", program], capture_output=True,
                                text=True, check=True).stdout
        missing = []
        for match in re.finditer(r"^([0-9a-f]+) [0-9a-f]+ [0-9a-f]+ FDE cie=[0-9a-f]+ "
                                 r"pc=([0-9a-f]+)\.\.([0-9a-f]+)", frames, re.M):
            entry, start, end = (int(group, 16) for group in match.groups())
            if end > start and table.get(start) != frames_address + entry:
                missing.append(start)
        if missing:
            failed = True
            print(f"{program}: {len(missing)} functions without unwind rules, first at "
                  + ", ".join(hex(start) for start in missing[:5]))
    sys.exit(1 if failed else 0)


main()
