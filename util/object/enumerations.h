// The enumerations of the scene classes' settings, each with its name table.
// The comment names the component class whose attribute presents it.
#pragma once

#include "util/object/enumeration.h"

namespace Tarnwick::Util {

// clang-format off
// cAnimation
#define TW_ENUM_INTERPOLATION(X) \
  X(None, 0, "None", 0) X(Linear, 1, "Linear", 0) X(Hermite, 2, "Hermite", 0)
// cApplication
#define TW_ENUM_CAPTURE_FILE_TYPE(X) \
  X(Image, 0, "Image", 0) X(Movie, 1, "Movie", 0)
#define TW_ENUM_VIEWS_TYPE(X) \
  X(Cameras, 0, "Cameras", 0) X(StartPoints, 1, "StartPoints", 0)
#define TW_ENUM_CAPTURE_MOVIE_TYPE(X) \
  X(Walkthrough, 0, "Walkthrough", 0) X(All, 1, "All", 0) X(Range, 2, "Range", 0)
#define TW_ENUM_CAPTURE_MOVIE_VIEW(X) \
  X(Current, 0, "Current", 0) X(Camera, 1, "Camera", 0)
// The third publish type has no name: its name is the empty text.
#define TW_ENUM_PUBLISH_FILE_TYPE(X) \
  X(EXE, 0, "EXE", 0) X(VEXA, 1, "VEXA", 0) X(Unnamed, 2, "", 0)
#define TW_ENUM_ANTIALIASING(X) \
  X(None, 0, "None", 0) X(Low, 1, "Low", 0) X(High, 2, "High", 0)
#define TW_ENUM_EDIT_MODE(X) \
  X(None, 0, "None", 0) X(Move, 1, "Move", 0) X(Rotate, 2, "Rotate", 0)
// cController
#define TW_ENUM_NAVIGATION_MODE(X) \
  X(Walk, 0, "Walk", 0) X(Fly, 1, "Fly", 0) X(Orbit, 2, "Orbit", 0) X(LookAround, 3, "LookAround", 1) \
  X(None, 4, "None", 1)
// cView
#define TW_ENUM_EDGE_STYLE(X) \
  X(None, 0, "None", 0) X(Wireframe, 1, "Wireframe", 0) X(Silhouette, 2, "Silhouette", 0) X(Sketch, 3, "Sketch", 0)
// cMaterial
#define TW_ENUM_MATERIAL_STYLE(X) \
  X(None, 0, "None", 0) X(Transparent, 1, "Transparent", 0) X(Coloured, 2, "Coloured", 0) \
  X(TransparentColoured, 3, "TransparentColoured", 0) X(Wireframe, 4, "Wireframe", 0) \
  X(Silhouette, 5, "Silhouette", 0) X(Sketch, 6, "Sketch", 0) X(Pencil, 7, "Pencil", 0) \
  X(NoTexture, 8, "NoTexture", 0)
// clang-format on

TW_ENUMERATION(eInterpolation, TW_ENUM_INTERPOLATION)
TW_ENUMERATION(eCaptureFileType, TW_ENUM_CAPTURE_FILE_TYPE)
TW_ENUMERATION(eViewsType, TW_ENUM_VIEWS_TYPE)
TW_ENUMERATION(eCaptureMovieType, TW_ENUM_CAPTURE_MOVIE_TYPE)
TW_ENUMERATION(eCaptureMovieView, TW_ENUM_CAPTURE_MOVIE_VIEW)
TW_ENUMERATION(ePublishFileType, TW_ENUM_PUBLISH_FILE_TYPE)
TW_ENUMERATION(eAntialiasing, TW_ENUM_ANTIALIASING)
TW_ENUMERATION(eEditMode, TW_ENUM_EDIT_MODE)
TW_ENUMERATION(eNavigationMode, TW_ENUM_NAVIGATION_MODE)
TW_ENUMERATION(eEdgeStyle, TW_ENUM_EDGE_STYLE)
TW_ENUMERATION(eMaterialStyle, TW_ENUM_MATERIAL_STYLE)

}  // namespace Tarnwick::Util
