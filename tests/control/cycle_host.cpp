// A host built against an installed control that opens and closes its view
// again and again in one process, as a document-style host does: in one
// window, each cycle creates the control, loads the default scene,
// activates it, builds the orange triangle through automation, draws
// frames, saves the window, then hides and releases the control and waits
// until its libraries may go. After each release no library of the control
// is mapped any more, and no library came to stay since the first release.
//
//   cycle_host N DIR   N cycles; DIR/cycle-K.ppm after the frames of cycle
//                      K (from 1); after each release prints "cycle K heap
//                      BYTES resident BYTES": the heap in use once free
//                      memory went back to the system, and the resident
//                      size; tells each fault on standard error and ends
//                      with 1
#include <link.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>

#include "triangle.h"

using namespace Tarnwick::Platform;
using namespace TriangleHost;

namespace {

int faults = 0;

void fault(int cycle, const std::string& text) {
  std::fprintf(stderr, "cycle_host: cycle %d: %s\n", cycle, text.c_str());
  ++faults;
}

// The file names of the objects mapped into the process.
std::set<std::string> mapped() {
  std::set<std::string> names;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* out) {
        if (info->dlpi_name && *info->dlpi_name) static_cast<std::set<std::string>*>(out)->insert(info->dlpi_name);
        return 0;
      },
      &names);
  return names;
}

// The resident size in bytes, from /proc/self/statm.
size_t resident() {
  size_t pages = 0, residentPages = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%zu %zu", &pages, &residentPages) != 2) residentPages = 0;
    std::fclose(statm);
  }
  return residentPages * size_t(sysconf(_SC_PAGESIZE));
}

bool ours(const std::string& path) {
  const std::string name = path.substr(path.rfind('/') + 1);
  return name == "libmobuControl.so" || name == "mobuRendererGL.so";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: cycle_host CYCLES DIR\n");
    return 2;
  }
  const int cycles = std::atoi(argv[1]);
  const std::string folder = argv[2];
  cWindow* window = hostWindowOpen("Cycle-Host", "cycle_host", &cWindow::procedureDefault);
  if (!window) return 1;

  std::set<std::string> stay;  // what the first release left mapped
  for (int cycle = 1; cycle <= cycles; ++cycle) {
    {
      Tarnwick::Host::cContainer container(window);
      if (const HRESULT hr = triangleControl(container); failed(hr)) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", unsigned(hr));
        fault(cycle, std::string("the control failed with ") + code);
      } else if (container.framesRun(20, 60000) != Tarnwick::Host::cContainer::eFramesEnd::Drawn) {
        fault(cycle, "no frames after " + std::to_string(container.frames()));
      } else if (!pictureSave(*window, (folder + "/cycle-" + std::to_string(cycle) + ".ppm").c_str())) {
        fault(cycle, "the window could not be read back");
      }
      container.show(false);
      if (!container.release(5000)) fault(cycle, "a server library would not unload");
    }
    windowsPump(0);

    const std::set<std::string> now = mapped();
    for (const std::string& name : now)
      if (ours(name)) fault(cycle, name + " is still mapped after the release");
    if (cycle == 1) stay = now;
    else if (now != stay)
      for (const std::string& name : now)
        if (!stay.count(name)) fault(cycle, name + " came to stay after the first release");
    malloc_trim(0);
    std::printf("cycle %d heap %zu resident %zu\n", cycle, mallinfo2().uordblks, resident());
    std::fflush(stdout);
  }
  window->destroy();
  windowsPump(0);
  windowDisplayClose();
  return faults ? 1 : 0;
}
