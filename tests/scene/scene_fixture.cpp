/*
 * Hands out references into one static, 16-byte-aligned buffer of 256 bytes, so both query records
 * share the same storage.
 */
#include "tests/scene/scene_fixture.h"

namespace Tarnwick::Test {

namespace {
alignas(16) unsigned char storage[256];
}  // namespace

Scene::tRayHit& anyRayHit() { return *reinterpret_cast<Scene::tRayHit*>(storage); }
Scene::tSphereContact& anySphereContact() { return *reinterpret_cast<Scene::tSphereContact*>(storage); }

}  // namespace Tarnwick::Test
