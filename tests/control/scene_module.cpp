// A shared library that carries a scene as a resource; the control reads
// it from the file and never loads the library, so nothing here runs.
extern "C" __attribute__((visibility("default"))) int tw_scene_module_marker() { return 1; }
