# SPDX-License-Identifier: MIT
"""The wheel, built offline from a copy of the source tree, installed into a
fresh venv and imported from there: the tools' bytes with no libluma on the
system's library path and no build tree on sys.path."""
import os
import pathlib
import shutil
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
BIN = pathlib.Path(os.environ["LUMA_BIN"])


def test_wheel_in_a_fresh_venv(tmp_path):
    src = tmp_path / "src"
    shutil.copytree(ROOT, src, ignore=shutil.ignore_patterns(".git", "build", "build-*", "*.egg-info", "__pycache__"))
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "LD_LIBRARY_PATH")}
    subprocess.run([sys.executable, "-m", "pip", "wheel", "--no-build-isolation", "--no-deps", "--no-index",
                    "-w", str(tmp_path / "dist"), str(src / "python")], check=True, env=env,
                   stdout=subprocess.DEVNULL)
    (wheel,) = (tmp_path / "dist").glob("lumaycc-*.whl")

    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)], check=True, env=env)
    python = str(venv / "bin" / "python")
    subprocess.run([python, "-m", "pip", "install", "--no-index", "--no-deps", "-q", str(wheel)], check=True, env=env)

    ppm = (ROOT / "samples" / "edges.ppm").read_bytes()
    want = subprocess.run([str(BIN / "lumasplit"), "-freq", "2"], input=ppm, stdout=subprocess.PIPE,
                          check=True).stdout
    script = ("import sys, lumaycc\n"
              "print(lumaycc.__file__, flush=True)\n"
              "image = lumaycc.read_ppm(sys.stdin.buffer)\n"
              "sys.stdout.buffer.write(lumaycc.write_ppm(lumaycc.rgb_to_ycc(image, '4:2:2')))\n")
    got = subprocess.run([python, "-c", script], input=ppm, stdout=subprocess.PIPE, check=True, env=env,
                         cwd=tmp_path).stdout
    where, _, image = got.partition(b"\n")
    assert pathlib.Path(where.decode()).is_relative_to(venv), where
    assert image == want

    # The module carries the library: it needs no libluma.
    (module,) = (venv / "lib").glob("python3*/site-packages/lumaycc/_lumaycc*.so")
    needed = subprocess.run(["readelf", "-d", str(module)], stdout=subprocess.PIPE, check=True, text=True).stdout
    assert "NEEDED" in needed and "libluma" not in needed
