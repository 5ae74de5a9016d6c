"""The Bioconda recipe (packaging/bioconda) built as conda-build builds it:
each output's build script run with conda-build's variables (SRC_DIR a copy
of the tree, PREFIX a fresh environment, CPU_COUNT, CXX, PYTHON, R) into a
temporary prefix, then each output's test commands and imports from
meta.yaml run against that prefix. The recipe's version must be the
project's. Usage: bioconda_test.py"""
import os
import re
import subprocess
import sys
import tempfile

import yaml

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from recipe_tools import ROOT, copy_tree, project_version, run, skip  # noqa: E402

RECIPE = os.path.join(ROOT, "packaging", "bioconda")


def rendered_recipe(version):
    """meta.yaml as conda-build renders it for linux: Jinja's version and
    compiler, selectors that do not apply dropped."""
    with open(os.path.join(RECIPE, "meta.yaml")) as f:
        text = f.read()
    stated = re.search(r'{% set version = "([^"]+)" %}', text).group(1)
    if stated != version:
        print(f"meta.yaml states version {stated}, CMakeLists.txt {version}", file=sys.stderr)
        sys.exit(1)
    lines = []
    for line in text.splitlines():
        if line.strip().startswith("{%"):
            continue
        if re.search(r"#\s*\[not linux\]", line):
            continue
        lines.append(line)
    text = "\n".join(lines).replace("{{ version }}", version)
    text = re.sub(r"{{ compiler\('cxx'\) }}", "cxx_compiler", text)
    return yaml.safe_load(text)


def main():
    version = project_version()
    recipe = rendered_recipe(version)
    outputs = {o["name"]: o for o in recipe["outputs"]}
    if set(outputs) != {"quorvel", "quorvel-python", "r-quorvel"}:
        print(f"the recipe's outputs are {sorted(outputs)}", file=sys.stderr)
        sys.exit(1)
    have_r = subprocess.run(["R", "--version"], capture_output=True).returncode == 0
    with tempfile.TemporaryDirectory() as work:
        src = copy_tree(os.path.join(work, "src"))
        prefix = os.path.join(work, "env")
        # The environment's Python: a virtual environment that sees Debian's
        # numpy and pybind11, as a conda host environment holds them.
        run([sys.executable, "-m", "venv", "--system-site-packages", prefix])
        env = dict(os.environ, SRC_DIR=src, PREFIX=prefix, CPU_COUNT="2",
                   CXX=os.environ.get("CXX", "g++"), PYTHON=os.path.join(prefix, "bin", "python"),
                   R="R", R_LIBS=os.path.join(prefix, "lib", "R", "library"),
                   TMPDIR=work, PIP_NO_CACHE_DIR="1", PIP_DISABLE_PIP_VERSION_CHECK="1")
        env["PATH"] = os.path.join(prefix, "bin") + os.pathsep + env["PATH"]
        for name, output in outputs.items():
            if name == "r-quorvel" and not have_r:
                print("bioconda test: R is missing: r-quorvel is not built")
                continue
            run(["bash", os.path.join(RECIPE, output["script"])], env=env, cwd=src)
            test = output.get("test", {})
            for module in test.get("imports", []):
                run([env["PYTHON"], "-c", f"import {module}"], env=env, cwd=work)
            for command in test.get("commands", []):
                run(command, env=env, cwd=work)
            print(f"bioconda test: {name}: built, {len(test.get('commands', []))} test commands passed")
        # The programs of the quorvel package give quorvel's numbers.
        out = run([os.path.join(prefix, "bin", "quorvel"), "-xvalue", "10", "-sig", "0.05"], env=env)
        if out != "10 2--22\n":
            print(f"the recipe's quorvel printed {out!r}", file=sys.stderr)
            sys.exit(1)
    print("bioconda test: ok")


if __name__ == "__main__":
    main()
