"""Prints one dialog of a Windows program's resources (a DLGTEMPLATEEX).

Usage: dialog_template.py PROGRAM ID [--layout]
  without --layout: "width height id id ..."
  with --layout:    "width height caption face:points id:x,y,w,h ..."
Runs with the system Python, which carries pefile."""
import struct
import sys

import pefile


def dialog_bytes(pe, want):
    for t in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if t.id != 5:
            continue
        for n in t.directory.entries:
            if n.id == want:
                e = n.directory.entries[0].data.struct
                return pe.get_data(e.OffsetToData, e.Size)
    return None


def describe(b, layout):
    def sz(p):  # a string or an ordinal: (position after it, text or None)
        if struct.unpack_from('<H', b, p)[0] == 0xFFFF:
            return p + 4, None
        q = p
        while struct.unpack_from('<H', b, q)[0]:
            q += 2
        return q + 2, b[p:q].decode('utf-16-le')

    count, _, _, cx, cy = struct.unpack_from('<H4h', b, 16)
    p, _ = sz(26)  # menu
    p, _ = sz(p)   # class
    p, caption = sz(p)
    point = struct.unpack_from('<H', b, p)[0]
    p, face = sz(p + 6)  # font size, weight, italic, charset; typeface
    out = [str(cx), str(cy)]
    if layout:
        out += [caption, '%s:%d' % (face, point)]
    for _ in range(count):
        p = (p + 3) & ~3
        x, y, w, h = struct.unpack_from('<4h', b, p + 12)
        ident = struct.unpack_from('<i', b, p + 20)[0]
        p, _ = sz(p + 24)  # class
        p, _ = sz(p)       # title
        p += 2 + struct.unpack_from('<H', b, p)[0]
        out.append('%d:%d,%d,%d,%d' % (ident, x, y, w, h) if layout else str(ident))
    return ' '.join(out)


if __name__ == '__main__':
    data = dialog_bytes(pefile.PE(sys.argv[1]), int(sys.argv[2]))
    if data is None:
        sys.exit('no dialog %s' % sys.argv[2])
    print(describe(data, '--layout' in sys.argv[3:]))
