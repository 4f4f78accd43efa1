// The paths of the build that a test program reads (files the build made,
// the source folder), defined here rather than in the test sources: they
// differ from one clone of the project to the next, and the test sources
// stay the same. TW_BUILD_PATHS lists them as TW_PATH(NAME, "path").
#define TW_PATH(name, path) extern "C" const char tw_path_##name[] = path;
TW_BUILD_PATHS
