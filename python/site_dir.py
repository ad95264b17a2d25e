# SPDX-License-Identifier: MIT
"""Prints where packages go under the prefix argv[1], relative to it: the
interpreter's own site directory there when it has one (lib/...), else the
standard lib/pythonX.Y/site-packages."""

import os
import site
import sys
import sysconfig

prefix = os.path.realpath(sys.argv[1])
for directory in site.getsitepackages():
    relative = os.path.relpath(os.path.realpath(directory), prefix)
    if relative.startswith("lib"):
        print(relative)
        break
else:
    print(os.path.normpath(sysconfig.get_path("purelib", "posix_prefix",
                                              vars={"base": ".", "platbase": "."})))
