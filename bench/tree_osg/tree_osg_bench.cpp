// Nearest hits of 131,072 segments (camera rays and short probes) in a soup
// of 1,000,000 triangles with slivers, one thread: our triangle tree against
// OpenSceneGraph's LineSegmentIntersector, limited to the nearest
// intersection, over one geometry with an osg::KdTree built by
// osg::KdTreeBuilder. OpenSceneGraph also reports back faces, which our tree
// ignores, so the hit counts are printed, not compared.
#include <benchmark/benchmark.h>

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/KdTree>
#include <osgUtil/IntersectionVisitor>
#include <osgUtil/LineSegmentIntersector>

#include <cstdio>
#include <vector>

#include "bench/support/tree_scene.h"
#include "scene/geometry/triangle_tree.h"

namespace {

using namespace Tarnwick;

const std::vector<Bench::tTreeTriangle>& triangles() { return Bench::soup(); }

Scene::cTriangleTree& ourTree() {
  static Scene::cTriangleTree* tree = [] {
    auto* t = new Scene::cTriangleTree;
    Bench::soupTreeBuild(*t);
    return t;
  }();
  return *tree;
}

osg::Geode* osgScene() {
  static osg::ref_ptr<osg::Geode> geode = [] {
    osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array;
    vertices->reserve(3 * triangles().size());
    for (const Bench::tTreeTriangle& t : triangles())
      for (int c = 0; c < 3; ++c) vertices->push_back(osg::Vec3(t.p[c][0], t.p[c][1], t.p[c][2]));
    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
    geometry->setVertexArray(vertices);
    geometry->addPrimitiveSet(new osg::DrawArrays(GL_TRIANGLES, 0, GLsizei(vertices->size())));
    osg::ref_ptr<osg::Geode> g = new osg::Geode;
    g->addDrawable(geometry);
    osg::ref_ptr<osg::KdTreeBuilder> builder = new osg::KdTreeBuilder;
    g->accept(*builder);
    return g;
  }();
  return geode.get();
}

uint64_t oursOnce() {
  const Scene::cTriangleTree& tree = ourTree();
  uint64_t hits = 0;
  for (const Bench::tTreeRay& r : Bench::soupRays()) {
    Scene::tRayHit hit;
    hits += Bench::soupRayIntersect(tree, r, hit);
  }
  return hits;
}

uint64_t peerOnce() {
  osg::Geode* geode = osgScene();
  uint64_t hits = 0;
  for (const Bench::tTreeRay& r : Bench::soupRays()) {
    const osg::Vec3d start(r.origin[0], r.origin[1], r.origin[2]);
    const osg::Vec3d end = start + osg::Vec3d(r.direction[0], r.direction[1], r.direction[2]);
    osg::ref_ptr<osgUtil::LineSegmentIntersector> intersector = new osgUtil::LineSegmentIntersector(start, end);
    intersector->setIntersectionLimit(osgUtil::Intersector::LIMIT_NEAREST);
    osgUtil::IntersectionVisitor visitor(intersector.get());
    geode->accept(visitor);
    hits += intersector->containsIntersections();
  }
  return hits;
}

// Both structures are built before anything is timed.
[[maybe_unused]] const bool built = (ourTree(), osgScene(), true);

void build_ours(benchmark::State& state) {
  for (auto _ : state) {
    Scene::cTriangleTree tree;
    Bench::soupTreeBuild(tree);
    benchmark::DoNotOptimize(tree.root());
  }
}
BENCHMARK(build_ours)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1);

void ours(benchmark::State& state) {
  uint64_t hits = 0;
  for (auto _ : state) hits = oursOnce();
  state.counters["hits"] = double(hits);
}
BENCHMARK(ours)->Unit(benchmark::kMillisecond);

void peer(benchmark::State& state) {
  uint64_t hits = 0;
  for (auto _ : state) hits = peerOnce();
  state.counters["hits"] = double(hits);
}
BENCHMARK(peer)->Unit(benchmark::kMillisecond);

}  // namespace
