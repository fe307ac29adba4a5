#!/usr/bin/env python3
"""The shape of the code, checked on every build of the tests.

- Each folder of src/ includes only from folders below it, in this order
  (the files directly in src/ are the top: start-up and the main window):
      utils < models < services < state < theme < widgets < screens < desktop < src/
- Only the route table (src/state/navigation.cpp) names a screen's QML file:
  views and tests open screens by route.

Usage: layers.py <repository root>
"""
import os
import re
import sys

ORDER = ["utils", "models", "services", "state", "theme", "widgets", "screens", "desktop", ""]
ROUTE_TABLE = os.path.join("src", "state", "navigation.cpp")
SCREEN_FILE = re.compile(r"qrc:/Kivora/screens/")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def layer_of(path_in_src):
    folder = path_in_src.split(os.sep)[0] if os.sep in path_in_src else ""
    return folder


def main(root):
    src = os.path.join(root, "src")
    problems = []
    for base, _, files in os.walk(src):
        for name in files:
            if not name.endswith((".h", ".cpp", ".inc")):
                continue
            path = os.path.join(base, name)
            here = layer_of(os.path.relpath(path, src))
            if here not in ORDER:
                problems.append(f"{os.path.relpath(path, root)}: folder '{here}' has no place in the layer order")
                continue
            with open(path, encoding="utf-8") as f:
                text = f.read()
            for match in INCLUDE.finditer(text):
                target = match.group(1)
                if os.path.exists(os.path.join(base, target)) and os.sep not in target and "/" not in target:
                    continue  # beside it, same folder
                if not os.path.exists(os.path.join(src, target)):
                    continue  # generated or from a library
                there = layer_of(os.path.normpath(target))
                if there in ORDER and ORDER.index(there) > ORDER.index(here):
                    line = text.count("\n", 0, match.start()) + 1
                    problems.append(f"{os.path.relpath(path, root)}:{line}: '{here or 'src'}' includes "
                                    f"{target} from the higher '{there or 'src'}'")
    for folder in ("src", "tests", "bench"):
        for base, _, files in os.walk(os.path.join(root, folder)):
            for name in files:
                if not name.endswith((".h", ".cpp", ".qml", ".py", ".js")):
                    continue
                path = os.path.join(base, name)
                rel = os.path.relpath(path, root)
                if rel == ROUTE_TABLE or os.path.abspath(path) == os.path.abspath(__file__):
                    continue
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        if SCREEN_FILE.search(line):
                            problems.append(f"{rel}:{number}: names a screen's file; open it by its route")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


def self_test():
    """The checker catches what it is for, on a small tree of its own."""
    import contextlib
    import io
    import tempfile
    with tempfile.TemporaryDirectory() as root:
        files = {
            "src/utils/json.h": '#include "services/api.h"\n',           # upward
            "src/services/api.h": '#include "utils/json.h"\n',           # downward: fine
            "src/state/scope.cpp": '#include "scope.h"\n',               # beside: fine
            "src/state/scope.h": "",
            "src/widgets/card.cpp": '#include "app.h"\n',                # up to src/
            "src/app.h": '#include "screens/home.h"\n',                   # src/ is the top: fine
            "src/screens/home.h": "",
            "src/screens/Home.qml": 'push("qrc:/Kivora/screens/Options.qml")\n',
            "tests/tst_x.cpp": 'QUrl("qrc:/Kivora/screens/Article.qml")\n',
        }
        for path, text in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                f.write(text)
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            status = main(root)
        found = sorted(line.split(":")[0] for line in out.getvalue().splitlines())
        expected = ["src/screens/Home.qml", "src/utils/json.h", "src/widgets/card.cpp", "tests/tst_x.cpp"]
        if status != 1 or found != expected:
            print("the checker itself is wrong: found", found, "expected", expected)
            return False
    return True


if __name__ == "__main__":
    if not self_test():
        sys.exit(2)
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")))
