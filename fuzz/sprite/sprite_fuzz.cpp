// Reads arbitrary bytes as a sprite from a scene file's object stream, puts
// it on a sprite node and renders the node the way a pass does: the phase
// update, the view angle, the texture choice, queueing and drawing.
#include <cstdint>
#include <vector>

#include "fuzz/support/object_read.h"
#include "scene/core/scene.h"
#include "scene/node/sprite.h"
#include "scene/render/camera.h"
#include "scene/render/render_context.h"
#include "scene/render/view.h"
#include "tests/support/recording_renderer.h"

using namespace Tarnwick;
using namespace Tarnwick::Scene;
using Util::cRefPtr;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cRefPtr<cScene> scene = new cScene("Fuzz");
  {
    cRefPtr<c2Dsprite> sprite(dynamic_cast<c2Dsprite*>(Fuzz::objectRead(data, size).get()));
    if (sprite) {
      cRefPtr<Test::cRecordingRenderer> renderer = new Test::cRecordingRenderer;
      renderer->effectScriptDefaultSet(Test::tEffectScript{});
      cRefPtr<cNodeCamera> camera = new cNodeCamera("Eye");
      cRefPtr<cView> view = new cView("View");
      view->rendererSet(renderer);
      cRenderContext context;
      for (bool blend : {false, true}) {
        cRefPtr<cNodeRPC> node = new cNodeRPC("Sprite");
        node->spriteSet(sprite);
        node->blendSet(blend);
        node->transformSet(Base::cMatrix4<float>::translation(3, 0, 4));
        node->animationTimeSet(Base::tTime(1234));
        node->worldTransformUpdate(Base::tTime(0));
        context.setup(view.get(), camera.get(), nullptr, nullptr, ~0u);
        node->render(&context, true);
        std::vector<tRenderItem> items = context.items();
        for (tRenderItem& item : items) node->draw(&context, &item, 64, 0);
      }
      sprite->invalidate(renderer.get());
    }
  }
  return 0;
}
