#include "common.fxh"
#include <common.fxh>
float a = SCALE(DEEPER);
#include "missing.fxh"
