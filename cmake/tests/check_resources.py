#!/usr/bin/env python3
"""Checks the resources a shipped Windows program carries: its manifest
(RT_MANIFEST 1) with the execution level it must ask for and the Common
Controls 6 dependency, a version resource naming the program, and an icon
(a group whose images are all present)."""
import struct
import sys

import pefile

path, level = sys.argv[1], sys.argv[2]
name = path.replace("\\", "/").rsplit("/", 1)[-1]
pe = pefile.PE(path)
errors = []
resources = {}
if hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if kind.id is not None:
            resources[kind.id] = {e.id: e for e in kind.directory.entries}


def data_of(entry):
    d = entry.directory.entries[0].data.struct
    return pe.get_data(d.OffsetToData, d.Size)


manifests = resources.get(pefile.RESOURCE_TYPE["RT_MANIFEST"], {})
if 1 not in manifests:
    errors.append("no manifest resource 1")
else:
    text = data_of(manifests[1]).decode("utf-8", "replace")
    if 'requestedExecutionLevel level="%s"' % level not in text:
        errors.append("the manifest does not ask for %s" % level)
    if "Microsoft.Windows.Common-Controls" not in text or 'version="6.0.0.0"' not in text:
        errors.append("the manifest lacks the Common Controls 6 dependency")
pe.parse_data_directories([pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
strings = {}
for info in getattr(pe, "FileInfo", []) or []:
    for block in info:
        for table in getattr(block, "StringTable", []):
            strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
if pefile.RESOURCE_TYPE["RT_VERSION"] not in resources:
    errors.append("no version resource")
elif strings.get("OriginalFilename") != name or not strings.get("FileDescription") or not strings.get("FileVersion"):
    errors.append("the version resource does not describe %s: %r" % (name, strings))
groups = resources.get(pefile.RESOURCE_TYPE["RT_GROUP_ICON"], {})
icons = resources.get(pefile.RESOURCE_TYPE["RT_ICON"], {})
if not groups:
    errors.append("no icon")
for gid, group in groups.items():
    data = data_of(group)
    count = struct.unpack_from("<HHH", data)[2]
    for i in range(count):
        width, height, _, _, _, bits, size, iid = struct.unpack_from("<BBBBHHIH", data, 6 + 14 * i)
        if iid not in icons or len(data_of(icons[iid])) != size:
            errors.append("icon %s names image %d, which is missing or of another size" % (gid, iid))
for e in errors:
    print("error: %s: %s" % (name, e))
print("%s resources %s" % (name, "failed" if errors else "passed"))
sys.exit(1 if errors else 0)
