#!/usr/bin/env python3
"""Writes a large, macro-heavy config text that both the config preprocessor
and a C preprocessor accept: parameterised macros calling each other,
stringizing, pasting, conditionals, comments and continued lines.
Usage: gen_preproc_input.py OUT [CLASSES]"""
import sys

out_path = sys.argv[1]
classes = int(sys.argv[2]) if len(sys.argv) > 2 else 20000

head = r"""// Generated benchmark input.
#define PRICE(x) (x * 100 + TAX)
#define TAX 7
#define NAME(a) #a
#define JOIN(a,b) a##b
#define VEC3(x,y,z) {x, y, z}
#define ITEM(id, cost, w) class JOIN(Item,id) { \
  displayName = NAME(id); \
  price = PRICE(cost); \
  weight = w; \
  position[] = VEC3(cost, w, id); \
};
#define BIG
#ifdef BIG
#define SCALE 1000
#else
#define SCALE 1
#endif
"""

with open(out_path, "w") as f:
    f.write(head)
    f.write("class CfgItems {\n")
    for i in range(classes):
        if i % 50 == 0:
            f.write("  /* block %d: a comment\n     over two lines */\n" % i)
        f.write("  ITEM(%d, %d, SCALE) // item %d\n" % (i, i % 997, i))
        f.write('  text%d = "plain text with ITEM and PRICE inside";\n' % i)
        if i % 10 == 0:
            f.write("#ifndef NOTDEFINED\n  marker%d = JOIN(m, %d);\n#endif\n" % (i, i))
    f.write("};\n")
