"""The Galaxy wrapper (packaging/galaxy/quorvel_table.xml) on its own tests,
as Galaxy would run them: each test's parameters filled into the tool's
Cheetah command template (Debian's python3-cheetah), the command run with
quorvel-table on PATH in a job folder holding the test's datasets, its
output compared with the test's expected file and its standard error with
the test's assertions. The wrapper's version must be the project's.
Usage: galaxy_test.py QUORVEL_TABLE"""
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from recipe_tools import ROOT, project_version, skip  # noqa: E402

try:
    from Cheetah.Template import Template
except ImportError:
    skip("galaxy test: python3-cheetah is missing")

WRAPPER = os.path.join(ROOT, "packaging", "galaxy")


class Dataset:
    """A data parameter: its path as the template prints it, and its ext."""
    def __init__(self, path, ext):
        self.path, self.ext = path, ext

    def __str__(self):
        return self.path


class Group(dict):
    """A conditional's values, reachable as attributes ($input.layout)."""
    def __getattr__(self, name):
        try:
            return self[name]
        except KeyError:
            raise AttributeError(name)


def defaults(inputs):
    """The parameters' default values, conditionals' first (or selected) case."""
    values = Group()
    for node in inputs:
        if node.tag == "param":
            values[node.get("name")] = default_of(node)
        elif node.tag == "conditional":
            test = node.find("param")
            chosen = default_of(test)
            group = Group({test.get("name"): chosen})
            for when in node.findall("when"):
                if when.get("value") == chosen:
                    group.update(defaults(when))
            values[node.get("name")] = group
    return values


def default_of(param):
    if param.get("type") == "select":
        options = param.findall("option")
        chosen = [o for o in options if o.get("selected") == "true"] or options[:1]
        return chosen[0].get("value")
    return param.get("value", "")


def fill(values, inputs, test_nodes, folder):
    """The test's own values over the defaults (conditionals re-chosen)."""
    for node in test_nodes:
        name = node.get("name")
        if node.tag == "param":
            if node.get("ftype") or node.get("value", "").endswith((".tsv", ".txt", ".csv")):
                shutil.copy(os.path.join(WRAPPER, "test-data", node.get("value")), folder)
                values[name] = Dataset(os.path.join(folder, node.get("value")), node.get("ftype", "tabular"))
            else:
                values[name] = node.get("value")
        elif node.tag == "conditional":
            declared = inputs.find(f"conditional[@name='{name}']")
            test = declared.find("param")
            given = {p.get("name"): p for p in node.findall("param")}
            chosen = given[test.get("name")].get("value") if test.get("name") in given else default_of(test)
            group = Group({test.get("name"): chosen})
            when = declared.find(f"when[@value='{chosen}']")
            group.update(defaults(when))
            fill(group, when, [p for p in node if p.get("name") != test.get("name")], folder)
            values[name] = group
    return values


def main():
    tool = os.path.abspath(sys.argv[1])
    root = ET.parse(os.path.join(WRAPPER, "quorvel_table.xml")).getroot()
    token = root.find("macros/token[@name='@TOOL_VERSION@']").text
    if token != project_version():
        print(f"the wrapper states version {token}, CMakeLists.txt {project_version()}", file=sys.stderr)
        sys.exit(1)
    template = root.find("command").text
    inputs = root.find("inputs")
    tests = root.findall("tests/test")
    with tempfile.TemporaryDirectory() as work:
        bin_dir = os.path.join(work, "bin")
        os.mkdir(bin_dir)
        os.symlink(tool, os.path.join(bin_dir, "quorvel-table"))
        env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ["PATH"], GALAXY_SLOTS="2")
        for k, test in enumerate(tests, 1):
            job = os.path.join(work, f"job{k}")
            os.mkdir(job)
            values = fill(defaults(inputs), inputs, list(test), job)
            output = os.path.join(job, "output.dat")
            values["output"] = output
            # Galaxy runs the rendered command as one line (its lines joined).
            command = " ".join(str(Template(template, searchList=[values])).split("\n")).strip()
            done = subprocess.run(["/bin/bash", "-c", command], cwd=job, env=env,
                                  capture_output=True, text=True)
            if done.returncode != 0:
                print(f"test {k}: the command failed ({done.returncode}):\n{command}\n{done.stderr}",
                      file=sys.stderr)
                sys.exit(1)
            expected = test.find("output").get("file")
            with open(output) as got, open(os.path.join(WRAPPER, "test-data", expected)) as want:
                if got.read() != want.read():
                    print(f"test {k}: the output differs from test-data/{expected}\n{command}",
                          file=sys.stderr)
                    sys.exit(1)
            for has in test.findall("assert_stderr/has_text"):
                if has.get("text") not in done.stderr:
                    print(f"test {k}: standard error lacks {has.get('text')!r}:\n{done.stderr}",
                          file=sys.stderr)
                    sys.exit(1)
            print(f"galaxy test {k}: ok: {' '.join(command.split())}")
    print(f"galaxy test: {len(tests)} tests passed")


if __name__ == "__main__":
    main()
