// Shared pieces of the mesh tests: a current scene per test, the stream
// formats the fixtures use, a capture of error lines, and a run of the
// golden-table script under the system's Python with numpy.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "scene/core/scene.h"
#include "scene/geometry/mesh.h"
#include "tests/support/shell.h"
#include "util/system/log.h"
#include "util/value/value_types.h"

namespace Tarnwick::Test {

using Base::cVector3;
using Scene::cMesh;
using Renderer::tVertexStream;
using Util::cRefPtr;

inline tVertexStream streamOf(int type, int component, bool dynamic = false) {
  return tVertexStream{type, dynamic, component};
}

// Error lines written while it lives.
class cErrorLines {
 public:
  cErrorLines() : handler_(new cHandler(this)) { Util::cLogManager::instance()->handlerAdd(handler_); }
  ~cErrorLines() {
    Util::cLogManager::instance()->handlerRemove(handler_);
    delete handler_;
  }
  cErrorLines(const cErrorLines&) = delete;
  cErrorLines& operator=(const cErrorLines&) = delete;
  std::vector<std::string> lines;

 private:
  class cHandler : public Util::cLogManager::cHandler {
   public:
    explicit cHandler(cErrorLines* owner) : Util::cLogManager::cHandler(-1, 2), owner_(owner) {}
    void write(int, int, const char* text) override { owner_->lines.push_back(text); }
    cErrorLines* owner_;
  };
  cHandler* handler_;
};

// A current scene for each test, gone (and none current) afterwards.
class MeshTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Scene::cScene::current(), nullptr);
    scene = new Scene::cScene("Mesh-Scene");
  }
  void TearDown() override {
    scene.reset();
    EXPECT_EQ(Scene::cScene::current(), nullptr);
  }
  cRefPtr<Scene::cScene> scene;
};

// Runs tests/geometry/mesh_golden.py with `mode`, feeding it `input`; its
// standard output. The system interpreter is the one Debian's numpy is for.
inline std::string golden(const std::string& mode, const std::string& input) {
  const char* source = std::getenv("TW_SOURCE_DIR");
  char path[] = "/tmp/tw_mesh_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0 || !source) return {};
  if (write(fd, input.data(), input.size()) != ssize_t(input.size())) return {};
  close(fd);
  const std::string out =
      shellOutput("/usr/bin/python3 '" + std::string(source) + "/tests/geometry/mesh_golden.py' " + mode + " < " + path);
  std::remove(path);
  return out;
}

}  // namespace Tarnwick::Test
