#!/usr/bin/env python3
"""Checks what gk_program put into a Windows program: the GUI subsystem, the
manifest as resource RT_MANIFEST 1, and the version resource of its .rc."""
import sys

import pefile

pe = pefile.PE(sys.argv[1])
errors = []
if pe.OPTIONAL_HEADER.Subsystem != pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_GUI"]:
    errors.append("subsystem %d, not GUI" % pe.OPTIONAL_HEADER.Subsystem)
resources = {}
if hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        resources[kind.id] = {e.id: e for e in kind.directory.entries}
manifests = resources.get(pefile.RESOURCE_TYPE["RT_MANIFEST"], {})
if 1 not in manifests:
    errors.append("no manifest resource 1")
else:
    data = manifests[1].directory.entries[0].data.struct
    if b"asInvoker" not in pe.get_data(data.OffsetToData, data.Size):
        errors.append("the manifest resource is not the manifest")
if pefile.RESOURCE_TYPE["RT_VERSION"] not in resources:
    errors.append("no version resource")
for e in errors:
    print("error: " + e)
print("gk_program checks " + ("failed" if errors else "passed"))
sys.exit(1 if errors else 0)
