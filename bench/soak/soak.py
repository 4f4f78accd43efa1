#!/usr/bin/env python3
"""The soak: a host built against an installation, repeating what a
long-lived host repeats (soak_host.cpp beside this file).

soak.py BUILD SOURCE CXX CAPTURE_WRITER MESHES_WRITER EFFECTS_WRITER [--reps=N]
[benchmark flags]: installs BUILD into a temporary prefix, builds soak_host
against it with pkg-config and CXX as the install check builds its hosts,
writes the movie-capture scene with CAPTURE_WRITER, the scene of 100,000
meshes with MESHES_WRITER and 60 scenes of 20 effects of their own each with
EFFECTS_WRITER, and runs the host on $DISPLAY (a private Xvfb when there is
none). The host's lines are passed on, then what it wrote on standard error,
summed up, and last its ratio line.
"""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import threading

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


def main(build, source, cxx, writer, meshes_writer, effects_writer, rest):
    work = pathlib.Path(tempfile.mkdtemp(prefix="tw_soak_"))
    server = None
    try:
        prefix = work / "prefix"
        run(["cmake", "--install", build, "--prefix", prefix])
        libdir = next(p.parent for p in prefix.rglob("libmobuControl.so"))
        # The driver's shader cache starts empty, as on a machine that never
        # showed these scenes: a scene's first load compiles for real.
        env = dict(os.environ, XDG_CONFIG_HOME=str(work / "config"), LIBGL_ALWAYS_SOFTWARE="1",
                   LP_NUM_THREADS="2", PKG_CONFIG_PATH=str(libdir / "pkgconfig"),
                   MESA_SHADER_CACHE_DIR=str(work / "shader_cache"))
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
        effects = work / "effects"
        effects.mkdir()
        run([effects_writer, effects, "60", "20"])
        if not env.get("DISPLAY"):
            server, env["DISPLAY"] = xvfb_start()
        demo = prefix / "share" / "mobuControl" / "demo.vexa"
        host_run = subprocess.Popen([host, demo, capture, meshes, effects, *rest], env=env, cwd=work,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        # Standard error is read beside standard output, so that neither
        # fills its pipe while the other is waited for.
        errors = []
        reader = threading.Thread(target=lambda: errors.extend(host_run.stderr.read().splitlines()))
        reader.start()
        ratio = "ratio n/a"
        for line in host_run.stdout:
            if line.startswith("ratio "):
                ratio = line.rstrip("\n")
            else:
                print(line, end="", flush=True)
        reader.join()
        status = host_run.wait()
        print(f"host's standard error: {len(errors)} lines, "
              f"{sum('X11 error' in line for line in errors)} of them X11 errors")
        for line in sorted(set(errors))[:20]:
            print(f"  {line}")
        print(ratio)
        return status
    finally:
        if server:
            server.kill()
            server.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:7], sys.argv[7:]))
