// The engine's support effects (support/ in the source tree) as the node
// tests meet them: their files read, their ".layers" files mounted in the
// file manager as the support archive serves them, and an effect put
// through the Cg translator.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cgfx/cgfx.h"
#include "tests/support/text_store.h"
#include "util/store/file_manager.h"

namespace Tarnwick::Test {

// The text of support/<name>.
inline std::string supportFile(const std::string& name) {
  std::ifstream in(std::string(std::getenv("TW_SOURCE_DIR")) + "/support/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A store holding the ".layers" files of `effects`, mounted in the file
// manager (found by bare name) until supportStoreUnmount.
inline Util::cRefPtr<cTextStore> supportStoreMount(std::initializer_list<const char*> effects) {
  Util::cRefPtr<cTextStore> store(new cTextStore);
  for (const char* effect : effects) store->files[std::string(effect) + ".layers"] = supportFile(std::string(effect) + ".layers");
  Util::cFileManager::instance()->storeAdd(store.get());
  Util::cFileManager::instance()->pathAdd("");
  return store;
}

inline void supportStoreUnmount(cTextStore* store) {
  Util::cFileManager::instance()->pathRemove("");
  Util::cFileManager::instance()->storeRemove(store);
}

// support/<effect>.fx through the Cg translator: one technique whose two
// programs compile. Their compiled texts go to `compiled` when given.
inline void supportEffectTranslate(const std::string& effect, std::vector<std::string>* compiled = nullptr) {
  Platform::cCgContext context;
  context.glStatesRegister();
  Platform::cCgEffect* made = context.effectCreate(supportFile(effect + ".fx"));
  ASSERT_TRUE(made) << context.lastListing();
  EXPECT_EQ(made->techniqueCount(), 1);
  EXPECT_EQ(made->programCount(), 2);
  for (int i = 0; i < made->programCount(); ++i) {
    Platform::cCgProgram* program = made->program(i);
    EXPECT_TRUE(program->compile()) << context.lastListing();
    if (compiled) compiled->push_back(program->compiledText());
  }
  context.effectDestroy(made);
}

}  // namespace Tarnwick::Test
