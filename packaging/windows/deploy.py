#!/usr/bin/env python3
"""Puts beside kivora.exe everything it loads on Windows, and nothing else.

Qt's windeployqt does not run on a cross-building Linux machine, so the set
is derived here from what the program really uses:

- the Qt plug-ins it needs (the platform, TLS, the SQL driver, the picture
  formats), named on the command line: each must exist in the SDK;
- the QML modules its QML imports, as Qt's own qmlimportscanner finds them
  (following each module's imports), without the Controls styles the app
  does not use; every import a kept module declares must be kept too;
- every DLL that the program, those plug-ins and modules import, followed
  through the DLLs' own imports (objdump): found in the SDK or the MinGW
  runtime and copied, or else a DLL of Windows itself (one MinGW has an
  import library for, or an API set). Anything else fails the deployment.

It also writes qt.conf, so that Qt looks for plug-ins and modules in this
folder rather than where the SDK was built.
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path


def fail(message):
    print(f"deploy: {message}", file=sys.stderr)
    sys.exit(1)


def pe_imports(objdump, path):
    out = subprocess.run([objdump, "-p", str(path)], check=True, capture_output=True, text=True).stdout
    return re.findall(r"^\s*DLL Name: (\S+)", out, re.MULTILINE)


def is_windows_dll(name, mingw_lib):
    """A DLL of Windows itself: an API set, or one MinGW has an import library for."""
    lower = name.lower()
    if lower.startswith(("api-ms-win-", "ext-ms-")):
        return True
    stem = lower[:-4] if lower.endswith(".dll") else lower
    return (mingw_lib / f"lib{stem}.a").exists()


def qml_modules(args):
    """The QML modules the app's files import, as Qt's scanner resolves them."""
    scan = subprocess.run(
        [args.qmlimportscanner, "-rootPath", args.qml_source, "-importPath", str(args.sdk / "qml")],
        check=True, capture_output=True, text=True).stdout
    found = {}
    missing = []
    style_prefix = "QtQuick.Controls."
    for entry in json.loads(scan):
        if entry.get("type") != "module":
            continue
        name = entry["name"]
        if name in args.own_modules:
            continue
        # Controls styles other than the app's own and the ones it falls back
        # on, and what only the native styles (Windows, macOS) draw with.
        if name == "QtQuick.NativeStyle" and not {"Windows", "macOS"} & set(args.styles):
            continue
        if name.startswith(style_prefix):
            style = name[len(style_prefix):].split(".")[0]
            if style not in ("impl",) and style not in args.styles:
                continue
        if not entry.get("path"):
            missing.append(name)
            continue
        found[name] = Path(entry["path"])
    if missing:
        fail("QML modules the app imports are not in the SDK: " + ", ".join(sorted(missing)))
    return found


def qmldir_imports(qmldir):
    """The modules a qmldir says it needs (not the optional ones)."""
    needed = []
    for line in qmldir.read_text().splitlines():
        words = line.split()
        if len(words) >= 2 and words[0] in ("import", "depends"):
            needed.append(words[1])
    return needed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True, type=Path)
    parser.add_argument("--sdk", required=True, type=Path, help="the Windows Qt prefix")
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--strip", help="strips the debugging symbols of the DLLs copied")
    parser.add_argument("--qmlimportscanner", required=True)
    parser.add_argument("--qml-source", required=True)
    parser.add_argument("--runtime-dir", action="append", default=[], type=Path,
                        help="where the compiler's runtime DLLs are")
    parser.add_argument("--mingw-lib", required=True, type=Path, help="MinGW's import libraries")
    parser.add_argument("--plugins", default="", help="the Qt plug-ins, as folder/name,folder/name")
    parser.add_argument("--style", dest="styles", action="append", default=[], help="a Controls style used")
    parser.add_argument("--own-module", dest="own_modules", action="append", default=[],
                        help="a QML module built into the program")
    args = parser.parse_args()

    dest = args.exe.parent
    if not args.exe.exists():
        fail(f"{args.exe} does not exist")

    # Plug-ins.
    binaries = [args.exe]
    plugins = [p for p in args.plugins.split(",") if p]
    for plugin in plugins:
        source = args.sdk / "plugins" / f"{plugin}.dll"
        if not source.exists():
            fail(f"the Qt plug-in {plugin} is not in the SDK ({source})")
        target = dest / "plugins" / f"{plugin}.dll"
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(source, target)
        binaries.append(target)

    # QML modules: the files of each module's own folder (its sub-folders
    # are modules of their own, or not needed), without the type
    # descriptions that only tools read.
    modules = qml_modules(args)
    for name, source in sorted(modules.items()):
        qmldir = source / "qmldir"
        if not qmldir.exists():
            fail(f"QML module {name} has no qmldir in {source}")
        for needed in qmldir_imports(qmldir):
            if needed not in modules and needed not in args.own_modules:
                fail(f"QML module {name} imports {needed}, which is not deployed")
        target = dest / "qml" / source.relative_to(args.sdk / "qml")
        target.mkdir(parents=True, exist_ok=True)
        for item in source.iterdir():
            if item.is_file() and item.suffix not in (".qmltypes", ".a", ".prl"):
                shutil.copy2(item, target / item.name)
                if item.suffix == ".dll":
                    binaries.append(target / item.name)

    # DLLs, followed through their imports.
    search = [args.sdk / "bin"] + args.runtime_dir
    known = {}
    for directory in search:
        if directory.is_dir():
            for item in directory.iterdir():
                if item.suffix.lower() == ".dll":
                    known.setdefault(item.name.lower(), item)
    copied = {}
    system = set()
    queue = list(binaries)
    while queue:
        binary = queue.pop()
        for name in pe_imports(args.objdump, binary):
            lower = name.lower()
            if lower in copied or lower in system:
                continue
            if lower in known:
                target = dest / known[lower].name
                shutil.copy2(known[lower], target)
                copied[lower] = target
                queue.append(target)
            elif is_windows_dll(name, args.mingw_lib):
                system.add(lower)
            else:
                fail(f"{binary.name} needs {name}, found neither in the SDK nor as a Windows DLL")

    if args.strip:
        stripped = [str(path) for path in list(copied.values()) + binaries[1:]]
        subprocess.run([args.strip, "--strip-debug", *stripped], check=True)

    (dest / "qt.conf").write_text("[Paths]\nPrefix = .\nPlugins = plugins\nQmlImports = qml\n")

    print(f"deploy: {len(copied)} DLLs, {len(plugins)} plug-ins, {len(modules)} QML modules beside "
          f"{args.exe.name}; from Windows: {', '.join(sorted(system))}")


if __name__ == "__main__":
    main()
