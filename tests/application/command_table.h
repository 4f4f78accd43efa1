// Every command the application registers, with its help text, in the
// order of registration (typos and double spaces are the commands' own).
#pragma once

#include <string>

namespace Tarnwick::Test {

// Lists the console commands the tests expect, one row of name and help text for each, as a table
// fixed at compile time. One test walks applicationCommands() and compares it with the rows.
// Another loads the control library, notes the names as they are announced, and looks up every
// row's command to compare its help. Row order is part of what both check, so a command that is
// added, renamed or moved in the application needs the same change here.
struct tCommandRow {
  // Compared letter by letter with what was registered, so the mixed spelling must stay as it is:
  // "actionWalk" stands beside "actionstart".
  const char* name;
  // Compared as a whole text in both tests. Tidying a row, for example the two spaces in the one
  // for snapcapture, makes them fail unless the command's own text changes too.
  const char* help;
};

// clang-format off
inline constexpr tCommandRow kApplicationCommands[] = {
    {"apprendererload", "Reload renderer"},
    {"appload", "Load application state"},
    {"appsave", "Save application state"},
    {"appdiradd", "Add a directory to search path"},
    {"showboxes", "Show bounding boxes of nodes"},
    {"dumpeffect", "Print CG effect generated from shader"},
    {"sceneenvironment", "Capture scene into environment map"},
    {"viewvisibility", "Set visibility system"},
    {"viewstats", "Show the last frames layer counts"},
    {"actionstartworld", "restart world"},
    {"actionWalk", "walk mode"},
    {"actionFly", "fly mode"},
    {"actionOrbit", "orbit mode"},
    {"actionEnable", "Enable/disable a component"},
    {"actionShow", "Show a component"},
    {"actionHide", "Hide a component"},
    {"actionAnimSpeed", "Set animation speed"},
    {"actionstart", "restart object"},
    {"actionAnimPlay", "Play animations"},
    {"actionAnimRewind", "Rewind animations"},
    {"actionAnimStop", "Stop animations"},
    {"actionAnimGoto", "Set animation position"},
    {"actionAnimReverse", "Reverse object direction"},
    {"actionAnimJogForward", "Jog animation forwards"},
    {"actionAnimJogBackward", "Jog animation backwards"},
    {"actionmoveabs", "Set node transform"},
    {"actionmovelocal", "Set node transform in local space"},
    {"actionmoveworld", "Set node transform in world space"},
    {"actionTeleport", "Jump viewer to camera or start position"},
    {"actionLookAhead", "Reset horizon"},
    {"actionpopup", "Show a picture from an image file"},
    {"actionsoundplay", "Trigger a new instance of a sound"},
    {"actionsoundstop", "Stop all instances of a sound"},
    {"scenebackground", "Set background colour"},
    {"nodesave", "Save one node and it's children"},
    {"nodeload", "Load a saved node onto given parent"},
    {"sceneadd", "Merges a scene from a file"},
    {"sceneremove", "Unmerges a previously loaded scene"},
    {"sceneload", "Load a new scene from file"},
    {"sceneprops", "Show properties from a scene file"},
    {"scenerestore", "Make sure all textures and materials are restored"},
    {"effectsdump", "Save current effects to file"},
    {"effectsrestore", "Load cached effects"},
    {"sceneworld", "Shows whole world tree"},
    {"scenetextures", "List textures"},
    {"scenematerials", "List materials"},
    {"scenemeshes", "List meshes"},
    {"scenenodes", "List nodes"},
    {"scenecomponents", "List components"},
    {"findsharedmeshes", "Remove all duplicate meshes"},
    {"highlight", "Set the current higlight"},
    {"snapcapture", "Snapshot  current state of all scene components"},
    {"snaprestore", "Make a movie of the snapshots since snapcapture"},
    {"updatetraceon", "Start tracing update"},
    {"updatetraceoff", "Stop tracing update"},
};
// clang-format on

}  // namespace Tarnwick::Test
