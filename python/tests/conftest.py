"""Fixtures: a C integrand library built at test time."""
import ctypes
import os
import shutil
import subprocess

import pytest

from helpers import C_SOURCE


def pytest_configure(config):
    # A tolerance not met where a test does not expect it fails that test.
    config.addinivalue_line("filterwarnings", "error::integrate.IntegrationWarning")


@pytest.fixture(scope="session")
def clib(tmp_path_factory):
    cc = os.environ.get("CC") or shutil.which("cc") or shutil.which("gcc")
    if not cc:
        pytest.skip("no C compiler")
    d = tmp_path_factory.mktemp("cints")
    src = d / "cints.c"
    src.write_text(C_SOURCE)
    lib = d / "libcints.so"
    try:
        subprocess.run([cc, "-O2", "-ffp-contract=off", "-shared", "-fPIC", "-o", str(lib), str(src)],
                       check=True, capture_output=True)
    except (OSError, subprocess.CalledProcessError) as e:
        pytest.skip(f"C compiler failed: {e}")
    return ctypes.CDLL(str(lib)), str(lib), C_SOURCE
