"""The public functions' numpydoc docstrings document every parameter of
their signatures, each once, and their returns (parsed by numpydoc's own
parser, where it is installed)."""
import inspect

import pytest

import quorvel

docscrape = pytest.importorskip("numpydoc.docscrape")


@pytest.mark.parametrize("name", ["tails", "interval", "table"])
def test_every_parameter_is_documented(name):
    function = getattr(quorvel, name)
    doc = docscrape.FunctionDoc(function)
    documented = [n.strip() for p in doc["Parameters"] for n in p.name.split(",")]
    assert sorted(documented) == sorted(inspect.signature(function).parameters)
    assert doc["Returns"] and doc["Summary"]
