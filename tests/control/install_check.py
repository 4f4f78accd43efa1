#!/usr/bin/env python3
"""A host program built against an installation, outside the build tree.

install_check.py BUILD SOURCE CXX [FLAG...]: installs BUILD into a
temporary prefix (cmake --install --prefix), moves the prefix elsewhere,
builds the example host (SOURCE/host/example) against it twice, with its
CMake package (find_package) and with pkg-config and CXX, each with the
FLAGs (the sanitizers of a sanitized build, whose libraries need their
runtime in the program), runs both on the X display, and reads back what
they drew: the triangle's orange inside it, the scene around it. A script
host (script_host.cpp beside this file), built with pkg-config too, builds
the triangle late bound with nothing but the type library's names, then
hides and shows the control with no message between, and must still show
it 10, 20 and 30 frames later. A cycle host (cycle_host.cpp beside this
file) creates, draws and releases the control 50 times in one process:
each time the triangle must be drawn and the control's libraries unmapped,
and no installed library may take its thread-local storage from the
static block (readelf's STATIC_TLS), which a process cannot get back when
the library unloads. A misuse host (misuse_host.cpp beside this file)
destroys its window under the live control, or closes its X connection
under it, each way in a run of its own: each must end well, with no X
error on the engine's debugger output. Then the installed mobuview shows the
installed demo scene, finding the control library from its bin folder and
the GL plug-in beside the control, and names the version that the CMake
package and the pkg-config file give.
"""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

# The programs started here end with this check (tests/support/tied.py).
sys.dont_write_bytecode = True  # nothing written into the sources
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "support"))
import tied  # noqa: E402

ORANGE = (255, 128, 0)
# The triangle's corners (-1,-1), (1,-1), (0,1) five units ahead of the
# default camera, in the host's 320 x 240 window: points well inside it and
# well outside it.
INSIDE = [(160, 120), (160, 95), (135, 160), (185, 160)]
OUTSIDE = [(100, 120), (220, 120), (160, 40), (60, 200), (260, 200)]
# Creations and releases of the control in one process: well past where a
# library loaded each time would exhaust the static thread-local block.
CYCLES = 50
# How a host may let the control's windows or their connection go first.
MISUSES = ["window-first", "window-first-drawing", "display-closed"]
# What the layers' X error handler writes, and what Xlib's own writes
# before it ends the process.
X_ERRORS = ["X11 error", "X Error"]


def run(command, **kwargs):
    result = tied.run(command, capture_output=True, text=True, **kwargs)
    if result.returncode != 0:
        raise RuntimeError(f"{' '.join(map(str, command))} ended with {result.returncode}:\n"
                           f"{result.stdout}{result.stderr}")
    return result.stdout


def ppm_read(path):
    data = pathlib.Path(path).read_bytes()
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    if fields[0] != b"P6" or fields[3] != b"255":
        raise RuntimeError(f"{path} is not an 8-bit binary PPM")
    width, height = int(fields[1]), int(fields[2])
    pixels = data[at + 1:]
    if len(pixels) != width * height * 3:
        raise RuntimeError(f"{path} holds {len(pixels)} bytes of pixels for {width} x {height}")
    return width, height, pixels


def triangle_check(picture, shown=None):
    """The triangle drawn in the picture; with `shown`, no pixel differs from it."""
    width, height, pixels = ppm_read(picture)
    if (width, height) != (320, 240):
        return [f"{picture}: {width} x {height}, not 320 x 240"]
    at = lambda x, y: tuple(pixels[(y * width + x) * 3:(y * width + x) * 3 + 3])
    faults = [f"{picture}: {x},{y} inside the triangle is {at(x, y)}, not {ORANGE}"
              for x, y in INSIDE if at(x, y) != ORANGE]
    faults += [f"{picture}: {x},{y} beside the triangle is its orange" for x, y in OUTSIDE if at(x, y) == ORANGE]
    if shown is not None:
        before = ppm_read(shown)[2]
        differ = sum(1 for i in range(0, len(pixels), 3) if pixels[i:i + 3] != before[i:i + 3])
        if differ:
            faults.append(f"{picture}: {differ} of {width * height} pixels differ from {shown}")
    return faults


def main(build, source, cxx, flags):
    faults = []
    work = pathlib.Path(tempfile.mkdtemp(prefix="tw_install_"))
    try:
        run(["cmake", "--install", build, "--prefix", work / "installed"])
        # Everything found from the prefix's own place: nothing may point
        # back at where it was installed, nor at the build.
        prefix = work / "prefix"
        (work / "installed").rename(prefix)
        libdir = next(p.parent for p in prefix.rglob("libmobuControl.so"))
        libraries = ["libmobuControl.so", "mobuRendererGL.so", "libmobuContainer.so"]
        for name in libraries + ["gizmo_box.vexa", "pkgconfig/mobuControl.pc",
                                 "cmake/mobuControl/mobuControlConfig.cmake"]:
            if not (libdir / name).is_file():
                faults.append(f"not installed: {libdir / name}")
        for path in ["bin/mobuview", "share/mobuControl/demo.vexa", "include/mobuControl/host/embed.h"]:
            if not (prefix / path).is_file():
                faults.append(f"not installed: {prefix / path}")
        if faults:
            return faults
        for name in libraries:
            if "STATIC_TLS" in run(["readelf", "-d", libdir / name]):
                faults.append(f"{name} takes its thread-local storage from the static block (STATIC_TLS)")

        env = dict(os.environ, XDG_CONFIG_HOME=str(work / "config"),  # no registered control
                   LIBGL_ALWAYS_SOFTWARE="1", LP_NUM_THREADS="2")
        env.pop("EGL_PLATFORM", None)
        example = pathlib.Path(source) / "host" / "example"

        # With the CMake package.
        configured = run(["cmake", "-S", example, "-B", work / "cmake", "-G", "Ninja",
                          f"-DCMAKE_PREFIX_PATH={prefix}", f"-DCMAKE_CXX_COMPILER={cxx}",
                          f"-DCMAKE_CXX_FLAGS={' '.join(flags)}"], env=env)
        versions = {"the CMake package": next((line.split()[2] for line in configured.splitlines()
                                               if line.startswith("-- mobuControl ")), None)}
        run(["cmake", "--build", work / "cmake"], env=env)
        hosts = [("cmake", work / "cmake" / "triangle")]

        # With pkg-config and the compiler alone.
        pc_env = dict(env, PKG_CONFIG_PATH=str(libdir / "pkgconfig"))
        package = run(["pkg-config", "--cflags", "--libs", "mobuControl"], env=pc_env).split()
        package_libdir = run(["pkg-config", "--variable=libdir", "mobuControl"], env=pc_env).strip()
        if pathlib.Path(package_libdir).resolve() != libdir.resolve():
            faults.append(f"pkg-config names the library folder {package_libdir}, not {libdir}")
        versions["the pkg-config file"] = run(["pkg-config", "--modversion", "mobuControl"], env=pc_env).strip()
        run([cxx, "-std=c++20", "-Wall", "-Wextra", "-Werror", *flags, example / "triangle.cpp", "-o",
             work / "triangle", *package, f"-Wl,-rpath,{package_libdir}"], env=pc_env)
        hosts.append(("pkg-config", work / "triangle"))
        run([cxx, "-std=c++20", "-Wall", "-Wextra", "-Werror", *flags,
             pathlib.Path(__file__).resolve().parent / "script_host.cpp", "-o", work / "script_host", *package,
             f"-Wl,-rpath,{package_libdir}"], env=pc_env)
        for name, libraries in [("cycle_host", []), ("misuse_host", run(["pkg-config", "--libs", "x11"]).split())]:
            run([cxx, "-std=c++20", "-Wall", "-Wextra", "-Werror", *flags, "-I", example,
                 pathlib.Path(__file__).resolve().parent / f"{name}.cpp", "-o", work / name, *package, *libraries,
                 f"-Wl,-rpath,{package_libdir}"], env=pc_env)

        for how, host in hosts:
            picture = work / f"{how}.ppm"
            run([host, "5", picture], env=env, cwd=work, timeout=240)
            faults += triangle_check(picture)

        # The script host: the type library's names resolve, and a hide and
        # show at once leave the triangle drawn as it was.
        pictures = work / "script"
        pictures.mkdir()
        told = run([work / "script_host", pictures], env=env, cwd=work, timeout=240).splitlines()
        for line in ["EqoStreamVector3f 3", "EqoStreamColour 9", "EqoOQLow 1",
                     "Optimize takes EqoOptimizeQuality Optimize quality"]:
            if line not in told:
                faults.append(f"the script host did not tell '{line}': {told}")
        faults += triangle_check(pictures / "shown.ppm")
        for toggled in sorted(pictures.glob("toggled-*.ppm")):
            faults += triangle_check(toggled, pictures / "shown.ppm")
        if len(list(pictures.glob("toggled-*.ppm"))) != 9:
            faults.append(f"the script host saved {sorted(p.name for p in pictures.iterdir())}")

        # Created, drawn and released again and again in one process.
        pictures = work / "cycles"
        pictures.mkdir()
        run([work / "cycle_host", str(CYCLES), pictures], env=env, cwd=work, timeout=1200)
        for cycle in range(1, CYCLES + 1):
            faults += triangle_check(pictures / f"cycle-{cycle}.ppm")

        # A host that destroys its window, or closes its connection, under
        # the live control: what the engine tells on its debugger output too.
        told_env = dict(env, TARNWICK_DEBUG_OUTPUT="1")
        for misuse in MISUSES:
            ended = tied.run([work / "misuse_host", misuse], capture_output=True, text=True, env=told_env,
                                   cwd=work, timeout=600)
            if ended.returncode != 0:
                faults.append(f"misuse_host {misuse} ended with {ended.returncode}:\n{ended.stdout}{ended.stderr}")
            errors = [line for line in ended.stderr.splitlines() if any(error in line for error in X_ERRORS)]
            if errors:
                faults.append(f"misuse_host {misuse} met {len(errors)} X errors, the first: {errors[0]}")

        # mobuview as installed, and the one version it and both packages give.
        told = run([prefix / "bin" / "mobuview", "--version"], env=env, cwd=work).split()
        versions["mobuview --version"] = told[1] if len(told) > 1 and told[0] == "mobuControl" else " ".join(told)
        if len(set(versions.values())) != 1:
            faults.append(f"more than one version: {versions}")
        screenshot = work / "demo.png"
        run([prefix / "bin" / "mobuview", "--frames", "3", "--screenshot", screenshot,
             prefix / "share" / "mobuControl" / "demo.vexa"], env=env, cwd=work, timeout=240)
        colours = run(["identify", "-format", "%k", screenshot]).strip()
        if int(colours) < 16:
            faults.append(f"the installed mobuview drew {colours} colours of the demo scene")
        runpath = run(["readelf", "-d", prefix / "bin" / "mobuview"])
        if str(pathlib.Path(build).resolve()) in runpath:
            faults.append("the installed mobuview still looks into the build")
    except (RuntimeError, subprocess.TimeoutExpired) as error:
        faults.append(str(error))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return faults


if __name__ == "__main__":
    problems = main(sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:])
    for problem in problems:
        print(problem)
    sys.exit(1 if problems else 0)
