// Setters that store one member and tell the component's observers which
// attribute changed:
//   TW_NOTIFYING_SETTER(cNodeCamera, yonSet, float, yon_, eAttrYon)
// defines `void cNodeCamera::yonSet(float value)`.
#pragma once

#define TW_NOTIFYING_SETTER(Class, method, T, member, attribute) \
  void Class::method(T value) {                                  \
    member = value;                                              \
    notify(&description_, attribute);                            \
  }
