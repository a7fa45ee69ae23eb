#!/usr/bin/env python3
"""Resident memory of a process by kind, or how it changed between two snapshots of
/proc/PID/smaps: the allocator's heap and thread arenas, other anonymous mappings (thread stacks,
the GL driver's and the X library's own), shared memory (X images) and file pages (code, fonts).

  smaps-delta.py snapshot PID FILE   keeps a copy of the process's smaps in FILE
  smaps-delta.py delta BEFORE AFTER  prints the change of each kind, in MB, and the mappings that grew most
"""
import re
import sys

HEADER = re.compile(r"^([0-9a-f]+)-([0-9a-f]+) (\S+) \S+ \S+ \S+\s*(.*)$")
ARENA_ALIGNMENT = 64 * 1024 * 1024


def mappings(text):
    found = {}
    current = None
    for line in text.splitlines():
        header = HEADER.match(line)
        if header:
            start, end, permissions, name = int(header[1], 16), int(header[2], 16), header[3], header[4].strip()
            current = {"start": start, "end": end, "name": name, "rss": 0, "anon": 0, "shmem": 0}
            found[(start, name)] = current
        elif current is not None:
            field, _, rest = line.partition(":")
            if field == "Rss":
                current["rss"] = int(rest.split()[0])
            elif field == "Anonymous":
                current["anon"] = int(rest.split()[0])
            elif field in ("Shared_Dirty", "Shared_Clean") and current["name"].startswith(("/memfd:", "/SYSV", "/dev/shm")):
                current["shmem"] += int(rest.split()[0])
    return found


def kind(mapping):
    name = mapping["name"]
    if name == "[heap]":
        return "allocator heap"
    if name.startswith("[stack"):
        return "main stack"
    if name == "" and mapping["start"] % ARENA_ALIGNMENT == 0:
        return "allocator thread arenas"
    if name == "":
        return "other anonymous (stacks, libraries' own mmap)"
    if name.startswith(("/memfd:", "/SYSV", "/dev/shm", "/drm", "/dev/dri")):
        return "shared memory"
    if name.startswith("["):
        return "kernel " + name
    return "file pages (code, data, fonts)"


def totals(found):
    sums = {}
    for mapping in found.values():
        sums[kind(mapping)] = sums.get(kind(mapping), 0) + mapping["rss"]
    return sums


def main():
    if sys.argv[1] == "snapshot":
        with open(f"/proc/{sys.argv[2]}/smaps") as source, open(sys.argv[3], "w") as copy:
            copy.write(source.read())
        return
    before = mappings(open(sys.argv[2]).read())
    after = mappings(open(sys.argv[3]).read())
    old, new = totals(before), totals(after)
    for name in sorted(set(old) | set(new)):
        print(f"  {name:48s} {old.get(name, 0) / 1024:7.1f} -> {new.get(name, 0) / 1024:7.1f} MB "
              f"({(new.get(name, 0) - old.get(name, 0)) / 1024:+.1f})")
    grown = []
    for key, mapping in after.items():
        was = before.get(key, {"rss": 0})["rss"]
        grown.append((mapping["rss"] - was, mapping["name"] or f"[anon {mapping['start']:x}, {(mapping['end'] - mapping['start']) >> 10} kB]"))
    for key, mapping in before.items():
        if key not in after:
            grown.append((-mapping["rss"], (mapping["name"] or f"[anon {mapping['start']:x}]") + " (gone)"))
    grown.sort(reverse=True)
    print("  mappings that grew most (kB):")
    for delta, name in grown[:12]:
        if delta > 0:
            print(f"    {delta:+8d} {name}")


if __name__ == "__main__":
    main()
