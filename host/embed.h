// Everything a host program that embeds the viewer control compiles
// against: the container that holds the control in a window of the window
// layer, the control's automation interface and the automation objects with
// their records, the component object types they use (results, GUIDs,
// BSTR, VARIANT, reference-counted pointers), and the class and interface
// identities. The program links the container library (libmobuContainer),
// which finds the control library (libmobuControl.so) installed beside it.
#pragma once

#include "host/container/container.h"
#include "platform/com/bstr.h"
#include "platform/com/client.h"
#include "platform/com/variant.h"
#include "platform/window/window.h"
#include "viewer/automation_interfaces.h"
#include "viewer/automation_streams.h"
#include "viewer/control_interfaces.h"
