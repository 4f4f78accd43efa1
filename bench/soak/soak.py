#!/usr/bin/env python3
"""The soak: a host built against an installation, repeating what a
long-lived host repeats (soak_host.cpp beside this file).

soak.py BUILD SOURCE CXX CAPTURE_WRITER MESHES_WRITER [--reps=N] [benchmark
flags]: installs BUILD into a temporary prefix, builds soak_host against it
with pkg-config and CXX as the install check builds its hosts, writes the
movie-capture scene with CAPTURE_WRITER and the scene of 100,000 meshes with
MESHES_WRITER, and runs the host on $DISPLAY (a
private Xvfb when there is none). The host's lines are passed on, then what
it wrote on standard error, summed up.
"""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tests" / "control"))
from install_check import run  # noqa: E402


def xvfb_start():
    """A private Xvfb: (process, display name)."""
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-nolisten", "tcp", "-noreset", "+extension",
                               "GLX", "-screen", "0", "1280x1024x24"], pass_fds=(write,),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as answer:
        number = answer.readline().strip()
    if not number:
        server.kill()
        raise RuntimeError("Xvfb reported no display")
    return server, ":" + number


def main(build, source, cxx, writer, meshes_writer, rest):
    work = pathlib.Path(tempfile.mkdtemp(prefix="tw_soak_"))
    server = None
    try:
        prefix = work / "prefix"
        run(["cmake", "--install", build, "--prefix", prefix])
        libdir = next(p.parent for p in prefix.rglob("libmobuControl.so"))
        env = dict(os.environ, XDG_CONFIG_HOME=str(work / "config"), LIBGL_ALWAYS_SOFTWARE="1",
                   LP_NUM_THREADS="2", PKG_CONFIG_PATH=str(libdir / "pkgconfig"))
        env.pop("EGL_PLATFORM", None)
        package = run(["pkg-config", "--cflags", "--libs", "mobuControl", "x11"], env=env).split()
        host = work / "soak_host"
        # The host's window is the example host's (host/example/triangle.h).
        run([cxx, "-std=c++20", "-O2", "-Wall", "-Wextra", "-Werror", "-I", pathlib.Path(source) / "host" / "example",
             pathlib.Path(source) / "bench" / "soak" / "soak_host.cpp", "-o", host, *package, "-lbenchmark",
             "-lpthread", f"-Wl,-rpath,{libdir}"], env=env)
        capture = work / "capture.vexa"
        run([writer, capture])
        meshes = work / "meshes.vexa"
        run([meshes_writer, meshes])
        if not env.get("DISPLAY"):
            server, env["DISPLAY"] = xvfb_start()
        demo = prefix / "share" / "mobuControl" / "demo.vexa"
        done = subprocess.run([host, demo, capture, meshes, *rest], env=env, cwd=work, stderr=subprocess.PIPE,
                              text=True)
        lines = done.stderr.splitlines()
        print(f"host's standard error: {len(lines)} lines, "
              f"{sum('X11 error' in line for line in lines)} of them X11 errors")
        for line in sorted(set(lines))[:20]:
            print(f"  {line}")
        return done.returncode
    finally:
        if server:
            server.kill()
            server.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5], sys.argv[6:]))
