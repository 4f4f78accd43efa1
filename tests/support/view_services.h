// Application services whose current view is whatever `view` points at;
// every other answer is the default one.
#pragma once

#include "scene/core/application_services.h"

namespace Tarnwick::Test {

class cViewServices : public Scene::cApplicationServices {
 public:
  Scene::cView* currentView() override { return view; }
  Scene::cView* view = nullptr;
};

}  // namespace Tarnwick::Test
