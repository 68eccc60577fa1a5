#!/usr/bin/env python3
"""Resident set by part: sums the Rss of /proc/PID/smaps copies (desktop_flood.py --smaps) by what each
mapping holds, one column a file, as a markdown table in MB (1,024 kB).

    python3 bench/shell/smaps_parts.py ours=ours.smaps floor=floor.smaps
"""

import re
import sys

# The first part whose pattern matches a mapping's name takes its pages; the order matters.
PARTS = [
    ("Qt libraries", r"/libQt6"),
    ("Qt plug-ins", r"/qt6/plugins/"),
    ("CJK regular face (font file pages)", r"NotoSansCJK-Regular"),
    ("CJK bold face", r"NotoSansCJK-Bold"),
    ("other font files, fontconfig caches", r"^/usr/share/fonts/|/fontconfig/.*\.cache"),
    ("heap and anonymous", r"^$|^\[heap\]|^\[stack|^\[anon"),
    ("X shared-memory backing store", r"^/memfd:xorg|^/SYSV"),
    ("C/C++ runtime (libc, libstdc++, libm, ld.so, locale)",
     r"/(libc|libstdc\+\+|libm|libgcc_s|ld-linux-x86-64)\.so|^/usr/lib/locale/"),
    ("HarfBuzz, FreeType, fontconfig, libpng, expat, zlib",
     r"/lib(harfbuzz|freetype|fontconfig|png16|expat|z|graphite2|brotli\w*|bz2)\.so"),
    ("ICU", r"/libicu"),
    ("X11, xcb, xkb", r"/lib(X|xcb|xkb|ICE|SM)"),
    ("GL dispatch", r"/lib(GL|OpenGL|EGL)"),
    ("D-Bus, systemd, gcrypt", r"/lib(dbus|systemd|gcrypt|gpg-error|lz4|zstd|lzma|cap)"),
    ("GLib", r"/lib(glib|gobject|gio|gmodule|pcre2-8)"),
    ("GTK 2, GDK, cairo, pango, pixman, ATK", r"/lib(gtk-x11|gdk|cairo|pango|pixman|atk)"),
    ("the program", r"/(ombrelirc[^/]*|qtfloor|hexchat)$"),
    ("rest", r""),
]
MAPPING = re.compile(r"^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$")


def parts_of(path):
    sums = {name: 0 for name, _ in PARTS}
    part = None
    with open(path) as f:
        for line in f:
            mapping = MAPPING.match(line)
            if mapping:
                name = mapping.group(1)
                part = next(part for part, pattern in PARTS if re.search(pattern, name))
            elif line.startswith("Rss:"):
                sums[part] += int(line.split()[1])
    return sums


def main():
    columns = [arg.partition("=") for arg in sys.argv[1:]]
    if not columns:
        raise SystemExit(__doc__)
    sums = [parts_of(path or name) for name, _, path in columns]
    print("| part | " + " | ".join(name for name, _, _ in columns) + " |")
    print("|---|" + "---:|" * len(columns))
    for part, _ in PARTS:
        print(f"| {part} | " + " | ".join(f"{each[part] / 1024:.2f}" for each in sums) + " |")
    print("| total | " + " | ".join(f"{sum(each.values()) / 1024:.2f}" for each in sums) + " |")


if __name__ == "__main__":
    sys.exit(main())
