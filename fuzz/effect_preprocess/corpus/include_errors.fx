#include "unterminated.fxh"
#include "../secret.fxh"
#include "/etc/hostname"
#error stop here
