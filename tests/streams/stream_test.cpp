#include <gtest/gtest.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "tests/support/debug_capture.h"
#include "platform/system/debug_output.h"
#include "platform/system/stack.h"
#include "tests/support/vector_file.h"
#include "util/base/debug.h"
#include "util/stream/stream.h"

using namespace Tarnwick;
using namespace Tarnwick::Util;
using Test::cTestFileVector;
using Test::hexOf;
using Test::bytesOf;

namespace {

int liveNodes = 0;

// A small object graph: an owned child, a link back to an owner, a list.
class cTestNode : public cSerializable {
  TW_SERIALIZABLE(cTestNode)
 public:
  cTestNode() { ++liveNodes; }
  ~cTestNode() override { --liveNodes; }

  cStream& serialize(cStream& stream) override {
    cSerializable::serialize(stream);
    stream.serialize(value_).serialize(name_);
    serializeRef(stream, child_);
    serializePointer(stream, parent_);
    int count = stream.isLoading() ? stream.countRead() : (stream.countWrite(int(list_.size())), int(list_.size()));
    if (stream.isLoading()) list_.assign(size_t(count), nullptr);
    for (auto& item : list_) serializeRef(stream, item);
    stream.blockEnd();
    return stream;
  }

  int32_t value_ = 0;
  std::string name_;
  cRefPtr<cTestNode> child_;
  cTestNode* parent_ = nullptr;
  std::vector<cRefPtr<cTestNode>> list_;
};
cSerializableDescription cTestNode::description_("TestNode", &cSerializable::description_, createInstance<cTestNode>);

// Another type, to see members of one type meet objects of another.
class cTestOther : public cSerializable {
  TW_SERIALIZABLE(cTestOther)
 public:
  cStream& serialize(cStream& stream) override { return stream.serialize(value_); }
  float value_ = 0;
};
cSerializableDescription cTestOther::description_("TestOther", &cSerializable::description_, createInstance<cTestOther>);

// Registered, but cannot be created by name.
class cTestAbstract : public cSerializable {
  TW_SERIALIZABLE(cTestAbstract)
};
cSerializableDescription cTestAbstract::description_("TestAbstract", &cSerializable::description_, nullptr);

// A node whose node part does not start the object: a plain base comes
// first, so reading it as a cTestNode moves the pointer.
struct tPadding {
  double pad[3] = {1, 2, 3};
};
class cTestMixed : public tPadding, public cTestNode {
  TW_SERIALIZABLE(cTestMixed)
};
cSerializableDescription cTestMixed::description_("TestMixed", &cTestNode::description_, createInstance<cTestMixed>);

struct cSaved {
  cTestFileVector file;
  std::unique_ptr<cStream> stream{cStream::create(cStream::eSave, &file)};
  std::string hex() const { return hexOf(file.bytes_); }
};

struct cLoading {
  explicit cLoading(const std::vector<uint8_t>& bytes) : file(bytes) {}
  explicit cLoading(const std::string& hex) : file(bytesOf(hex)) {}
  cTestFileVector file;
  std::unique_ptr<cStream> stream{cStream::create(cStream::eLoad, &file)};
};

}  // namespace

// ---- identifiers, counts, blocks ----

TEST(StreamItems, TextsArePooled) {
  cSaved save;
  std::string a = "A", b = "B";
  save.stream->serialize(a).serialize(b).serialize(a);
  EXPECT_EQ(save.hex(), "01000080" "4100" "02000080" "4200" "01000000");

  cLoading load(save.file.bytes_);
  std::string x, y, z;
  load.stream->serialize(x).identifier(y);
  const char* third = load.stream->identifierRead();
  EXPECT_EQ(x, "A");
  EXPECT_EQ(y, "B");
  EXPECT_STREQ(third, "A");

  // The empty text is a text like any other; a null one is the Long 0.
  cSaved empty;
  std::string nothing;
  empty.stream->serialize(nothing).identifier(nothing);
  empty.stream->identifierWrite(nullptr);
  EXPECT_EQ(empty.hex(), "0100008000" "01000000" "00000000");
  cLoading back(empty.file.bytes_);
  EXPECT_STREQ(back.stream->identifierRead(), "");
  EXPECT_STREQ(back.stream->identifierRead(), "");
  EXPECT_EQ(back.stream->identifierRead(), nullptr);
}

// The texts read stay where they are while the stream lives, short ones
// and long ones, however many follow them; a text used again comes back at
// its first address.
TEST(StreamItems, TextsReadKeepTheirAddresses) {
  const int kTexts = 3000;
  auto textOf = [](int i) { return i % 3 ? "n" + std::to_string(i) : "a longer text than fits inline " + std::to_string(i); };
  cSaved save;
  for (int i = 0; i < kTexts; ++i) save.stream->identifierWrite(textOf(i).c_str());
  for (int i = 0; i < kTexts; i += 7) save.stream->identifierWrite(textOf(i).c_str());
  cLoading load(save.file.bytes_);
  std::vector<const char*> first;
  for (int i = 0; i < kTexts; ++i) first.push_back(load.stream->identifierRead());
  for (int i = 0; i < kTexts; i += 7) ASSERT_EQ(load.stream->identifierRead(), first[size_t(i)]) << i;
  for (int i = 0; i < kTexts; ++i) ASSERT_STREQ(first[size_t(i)], textOf(i).c_str()) << i;
}

TEST(StreamItems, DamagedIdentifiers) {
  Tarnwick::Test::cDebugCapture log;
  // Number 2 is defined twice (the first text stays); 9 never was: the
  // stream is out of step with its writer and reading stops there.
  cLoading load("02000080 4100 02000080 4200 09000000 02000000");
  EXPECT_STREQ(load.stream->identifierRead(), "A");
  EXPECT_STREQ(load.stream->identifierRead(), "A");
  std::string missing = "stale";
  EXPECT_THROW(load.stream->identifier(missing), cFileException);
  EXPECT_NE(log.text().find("undefined identifier 9"), std::string::npos);
  EXPECT_STREQ(load.stream->identifierRead(), "A");

  // A definition whose text runs into the end of the data is a cut stream.
  cLoading cut("01000080 414243");
  EXPECT_THROW(cut.stream->identifierRead(), cFileException);

  // Texts handed out stay valid while the stream lives.
  cSaved many;
  for (int i = 0; i < 200; ++i) many.stream->identifierWrite(("text" + std::to_string(i)).c_str());
  cLoading again(many.file.bytes_);
  const char* first = again.stream->identifierRead();
  for (int i = 1; i < 200; ++i) again.stream->identifierRead();
  EXPECT_STREQ(first, "text0");
}

// Definitions numbered far apart are each a few bytes of file: holding them
// must cost memory by their number, not by how far apart they are.
TEST(StreamItems, FarApartNumbersDoNotCostMemory) {
  auto peakKb = [] {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return long(usage.ru_maxrss);
  };
  std::vector<uint8_t> bytes;
  constexpr uint32_t kDefinitions = 6000;
  for (uint32_t i = 1; i <= kDefinitions; ++i) {
    const uint32_t v = (i * 4000u) | 0x80000000u;
    for (int b = 0; b < 4; ++b) bytes.push_back(uint8_t(v >> (8 * b)));
    bytes.push_back('a');
    bytes.push_back(0);
  }
  const uint32_t again = 2 * 4000u;
  for (int b = 0; b < 4; ++b) bytes.push_back(uint8_t(again >> (8 * b)));
  const long before = peakKb();
  cLoading load(bytes);
  for (uint32_t i = 0; i <= kDefinitions; ++i) ASSERT_STREQ(load.stream->identifierRead(), "a") << i;
  EXPECT_LT(peakKb() - before, 64 * 1024) << "kilobytes";
}

TEST(StreamItems, CountsAndBlocks) {
  cSaved save;
  EXPECT_TRUE(save.stream->countWrite(3));
  EXPECT_TRUE(save.stream->blockEnd());
  char* none = nullptr;
  int noneSize = 5;
  save.stream->buffer(none, noneSize);
  char bytes[] = {'h', 'i', '!'};
  char* data = bytes;
  int size = 3;
  save.stream->buffer(data, size);
  save.stream->comment("nothing of %d", 1);
  EXPECT_EQ(save.hex(), "03000000" "00000000" "03000000" "686921");

  cLoading load(save.file.bytes_);
  EXPECT_EQ(load.stream->countRead(), 3);
  EXPECT_TRUE(load.stream->blockEnd());
  char* read = bytes;
  int readSize = 7;
  load.stream->buffer(read, readSize);
  EXPECT_EQ(read, nullptr);
  EXPECT_EQ(readSize, 0);
  load.stream->buffer(read, readSize);
  ASSERT_EQ(readSize, 3);
  EXPECT_EQ(std::string(read, 3), "hi!");
  delete[] read;
}

TEST(StreamItems, CountsAndBlockSizesFromTheFileAreChecked) {
  Tarnwick::Test::cDebugCapture log;
  struct Case {
    const char* hex;
    bool sizeKnown;
  };
  // Negative, beyond the data, beyond the cap on a stream of unknown size.
  for (const Case& c : {Case{"ffffffff", true}, Case{"05000000 0102", true}, Case{"ffffff7f", false}}) {
    cLoading load(std::string(c.hex));
    load.file.sizeUnknown_ = !c.sizeKnown;
    EXPECT_THROW(load.stream->countRead(), cFileException) << c.hex;
  }
  for (const Case& c : {Case{"feffffff", true}, Case{"05000000 01020304", true}, Case{"ffffff7f", false},
                        Case{"00000030 0102", false}}) {
    cLoading load(std::string(c.hex));
    load.file.sizeUnknown_ = !c.sizeKnown;
    char* data = nullptr;
    int size = -1;
    EXPECT_THROW(load.stream->buffer(data, size), cFileException) << c.hex;
    EXPECT_EQ(data, nullptr);
  }
  // A stream of unknown size still reads a block that is all there.
  cLoading forward("03000000 616263");
  forward.file.sizeUnknown_ = true;
  forward.file.piece_ = 2;
  char* data = nullptr;
  int size = 0;
  forward.stream->buffer(data, size);
  ASSERT_EQ(size, 3);
  EXPECT_EQ(std::string(data, 3), "abc");
  delete[] data;
  EXPECT_NE(log.text().find("bad element count"), std::string::npos);
  EXPECT_NE(log.text().find("bad block size"), std::string::npos);
}

TEST(StreamItems, ValuesUseTheFileEncoding) {
  cSaved save;
  bool flag = true;
  int8_t c = -2;
  Base::tLong l = -3;
  Base::tULong ul = 0x80000000u;
  Base::tTime t = 12345;
  double d = 0.5;
  Base::cVector3<float> v(1.0f, 2.0f, 3.0f);
  Base::cColour colour(1, 2, 3, 4);
  Base::cMatrix4<float> m;
  for (int i = 0; i < 16; ++i) m.m[i] = float(i);
  save.stream->serialize(flag).serialize(c).serialize(l).serialize(ul).serialize(t).serialize(d);
  save.stream->serialize(v).serialize(colour).serialize(m);
  cTestFileVector direct;
  direct.write(flag); direct.write(c); direct.write(l); direct.write(ul); direct.write(t); direct.write(d);
  direct.write(v); direct.write(colour); direct.write(m);
  EXPECT_EQ(save.file.bytes_, direct.bytes_);

  cLoading load(save.file.bytes_);
  bool flag2 = false;
  int8_t c2 = 0;
  Base::tLong l2;
  Base::tULong ul2;
  Base::tTime t2;
  double d2 = 0;
  Base::cVector3<float> v2(0, 0, 0);
  Base::cColour colour2;
  Base::cMatrix4<float> m2;
  load.stream->serialize(flag2).serialize(c2).serialize(l2).serialize(ul2).serialize(t2).serialize(d2);
  load.stream->serialize(v2).serialize(colour2).serialize(m2);
  EXPECT_TRUE(flag2);
  EXPECT_EQ(c2, -2);
  EXPECT_EQ(l2, -3);
  EXPECT_EQ(ul2, 0x80000000u);
  EXPECT_EQ(t2, 12345u);
  EXPECT_EQ(d2, 0.5);
  EXPECT_EQ(v2.z, 3.0f);
  EXPECT_EQ(colour2.alpha, 4);
  EXPECT_EQ(m2.m[15], 15.0f);
  EXPECT_TRUE(load.file.eof());
}

TEST(StreamItems, WrongDirectionAndBadKind) {
  const unsigned before = assertFailures();
  cSaved save;
  EXPECT_EQ(save.stream->countRead(), 0);
  EXPECT_EQ(save.stream->identifierRead(), nullptr);
  cLoading load(std::string("01000000"));
  EXPECT_FALSE(load.stream->countWrite(1));
  load.stream->identifierWrite("x");
  EXPECT_EQ(cStream::create(2, &save.file), nullptr);
  EXPECT_EQ(assertFailures(), before + 5);
  EXPECT_TRUE(save.file.bytes_.empty());
  EXPECT_EQ(load.file.tell(), 0u);
  EXPECT_FALSE(save.stream->isLoading());
  EXPECT_TRUE(load.stream->isLoading());
  EXPECT_EQ(save.stream->file(), &save.file);
}

TEST(StreamItems, Helpers) {
  struct cProbe : cStreamHelper {
    explicit cProbe(std::string* log) : log_(log) {}
    ~cProbe() override { *log_ += "deleted;"; }
    void attached(cStream*) override { *log_ += "attached;"; }
    void detached(cStream*) override { *log_ += "detached;"; }
    std::string* log_;
  };
  std::string log;
  {
    cSaved save;
    EXPECT_EQ(save.stream->helper(5), nullptr);
    auto* first = new cProbe(&log);
    save.stream->helperSet(5, first);
    EXPECT_EQ(save.stream->helper(5), first);
    EXPECT_EQ(save.stream->helper(4), nullptr);
    save.stream->helperSet(5, new cProbe(&log));
    EXPECT_EQ(log, "attached;detached;deleted;attached;");
    log.clear();
  }
  EXPECT_EQ(log, "detached;deleted;");
}

// ---- object references ----

TEST(StreamObjects, CycleKeepsIdentity) {
  {
    cRefPtr<cTestNode> a(new cTestNode), b(new cTestNode);
    a->value_ = 1;
    a->name_ = "a";
    a->child_ = b;
    b->value_ = 2;
    b->name_ = "b";
    b->parent_ = a.get();
    b->list_ = {a, b, a};  // references back to objects still being written

    Tarnwick::Test::cDebugCapture log;
    cSaved save;
    serializeObjectWrite(*save.stream, a);
    EXPECT_NE(save.stream->helper(kStreamHelperObjectsSave), nullptr);
    // The type name is written once; later objects of the type refer to it.
    const std::string hex = save.hex();
    EXPECT_EQ(hex.substr(0, 16), "0100008001000080");
    b->list_.clear();  // break the cycle of owning references

    cLoading load(save.file.bytes_);
    cRefPtr<cSerializable> root;
    serializeObjectRead(*load.stream, root);
    EXPECT_TRUE(load.file.eof());
    load.stream.reset();
    auto* a2 = dynamic_cast<cTestNode*>(root.get());
    ASSERT_NE(a2, nullptr);
    EXPECT_NE(a2, a.get());
    EXPECT_EQ(a2->value_, 1);
    EXPECT_EQ(a2->name_, "a");
    cTestNode* b2 = a2->child_.get();
    ASSERT_NE(b2, nullptr);
    EXPECT_EQ(b2->name_, "b");
    EXPECT_EQ(b2->parent_, a2) << "a link back resolves to the object itself";
    // Owning references back to objects still being read: the loops come
    // back as they were written.
    EXPECT_EQ(b2->list_, (std::vector<cRefPtr<cTestNode>>{root.dynamicCast<cTestNode>(), b2, a2}));
    EXPECT_EQ(log.text(), "");
    // Held from outside, they stay whole; let go of, they go.
    serializeLoopsRelease(cRefPtr<cSerializable>(root));
    EXPECT_EQ(b2->list_.size(), 3u);
    EXPECT_EQ(liveNodes, 4);
    serializeLoopsRelease(std::move(root));
  }
  EXPECT_EQ(liveNodes, 0);
}

namespace {

// Stream bytes written by hand: the test graph's records, each object as
// its definition with contents (value, no name, child, parent, list) or as
// a reference back to its id.
struct cHandStream {
  cTestFileVector file;
  uint32_t next = 1;
  bool named = false;

  // A new cTestNode; `contents` writes child, parent and list.
  template <class F>
  uint32_t node(int32_t value, F&& contents) {
    const uint32_t id = next++;
    file.write(uint32_t(id | 0x80000000u));
    if (!named) {
      file.write(Base::tLong(int32_t(0x80000001u)));
      file.write(std::string("Serializable.TestNode"));
      named = true;
    } else {
      file.write(Base::tLong(1));
    }
    file.write(value);
    file.write(Base::tLong(0));
    contents(id);
    return id;
  }
  void ref(uint32_t id) { file.write(id); }
  template <class... F>
  void list(F&&... items) {
    file.write(Base::tLong(int32_t(sizeof...(items))));
    (items(), ...);
  }
  std::vector<uint8_t> bytes() const { return file.bytes_; }
};

cRefPtr<cTestNode> loadNode(const std::vector<uint8_t>& bytes) {
  cLoading load(bytes);
  cRefPtr<cTestNode> node;
  serializeRef(*load.stream, node);
  EXPECT_TRUE(load.file.eof());
  return node;
}

}  // namespace

// However a file arranges its references, what it makes comes back as it
// says, loops of owners included; what nothing outside holds once the stream
// ends goes with the stream, and what is let go of later goes with
// serializeLoopsRelease.
TEST(StreamObjects, LoopsComeBackAndGoWhenLetGoOf) {
  Tarnwick::Test::cDebugCapture log;
  {
    // Its own child, held by the caller after the stream: whole, until the
    // loop is let go of.
    cHandStream h;
    h.node(1, [&](uint32_t me) { h.ref(me), h.ref(0), h.list(); });
    cRefPtr<cTestNode> n = loadNode(h.bytes());
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->child_, n);
    serializeLoopsRelease(cRefPtr<cTestNode>(n));
    EXPECT_EQ(n->child_, n) << "held from outside, it keeps what it holds";
    EXPECT_EQ(liveNodes, 1);
    serializeLoopsRelease(std::move(n));
  }
  EXPECT_EQ(liveNodes, 0);
  {
    // Owned through its child's list, three levels down, and dropped by the
    // reader before the stream ends: the stream lets go of the loop.
    cHandStream h;
    h.node(1, [&](uint32_t top) {
      h.node(2, [&](uint32_t) {
        h.node(3, [&](uint32_t) { h.ref(0), h.ref(0), h.list([&] { h.ref(top); }); });
        h.ref(0), h.list();
      });
      h.ref(0), h.list();
    });
    cLoading load(h.bytes());
    cRefPtr<cTestNode> n;
    serializeRef(*load.stream, n);
    ASSERT_NE(n, nullptr);
    ASSERT_NE(n->child_, nullptr);
    ASSERT_NE(n->child_->child_, nullptr);
    EXPECT_EQ(n->child_->child_->list_, (std::vector<cRefPtr<cTestNode>>{n}));
    n = nullptr;
    EXPECT_EQ(liveNodes, 3);
    load.stream.reset();
  }
  EXPECT_EQ(liveNodes, 0);
  {
    // A link read first leads to an owner that lists the object being
    // read, which lists what lists it in turn.
    cHandStream h;
    uint32_t owner = 0, listed = 0;
    h.node(1, [&](uint32_t top) {
      h.ref(0);  // no child
      owner = h.node(2, [&](uint32_t) {
        h.ref(0), h.ref(0);
        h.list([&] { listed = h.node(3, [&](uint32_t) { h.ref(0), h.ref(0), h.list([&] { h.ref(top); }); }); });
      });
      h.list([&] { h.ref(listed); }, [&] { h.ref(owner); });
    });
    cLoading load(h.bytes());
    cRefPtr<cTestNode> n;
    serializeRef(*load.stream, n);
    ASSERT_NE(n, nullptr);
    ASSERT_NE(n->parent_, nullptr);
    ASSERT_EQ(n->parent_->list_.size(), 1u);
    EXPECT_EQ(n->parent_->list_[0]->list_, (std::vector<cRefPtr<cTestNode>>{n}));
    EXPECT_EQ(n->list_, (std::vector<cRefPtr<cTestNode>>{n->parent_->list_[0], cRefPtr<cTestNode>(n->parent_)}));
    // Everything read lies on the loop the node holds: it stays while the
    // node is held, and goes with it.
    load.stream.reset();
    EXPECT_EQ(liveNodes, 3);
    serializeLoopsRelease(std::move(n));
  }
  EXPECT_EQ(liveNodes, 0);
  EXPECT_EQ(log.text(), "");
}

// A reference with no loop behind it comes back however far its reader has
// to look to be sure: a node wrapping a crowd of characters, each skin
// listed before the skeleton its bone hangs in, so that every character
// leads back to an object read before it (the first of them a search of
// more than 65,536 objects).
TEST(StreamObjects, NoSearchLimitDropsAReference) {
  constexpr int kCharacters = 33000;
  cTestFileVector file;
  {
    cRefPtr<cTestNode> root(new cTestNode), crowd(new cTestNode), pick(new cTestNode);
    root->list_ = {crowd, pick};
    pick->child_ = crowd;
    pick->value_ = 1;
    crowd->parent_ = root.get();
    for (int i = 0; i < kCharacters; ++i) {
      cRefPtr<cTestNode> character(new cTestNode), skin(new cTestNode), skeleton(new cTestNode),
          bone(new cTestNode);
      character->parent_ = crowd.get();
      character->list_ = {skin, skeleton};
      skin->parent_ = character.get();
      skin->list_ = {bone};
      skeleton->parent_ = character.get();
      skeleton->list_ = {bone};
      bone->parent_ = skeleton.get();
      bone->value_ = i;
      crowd->list_.push_back(character);
    }
    std::unique_ptr<cStream> save(cStream::create(cStream::eSave, &file));
    serializeObjectWrite(*save, root);
  }
  EXPECT_EQ(liveNodes, 0);
  file.position_ = 0;
  Tarnwick::Test::cDebugCapture log;
  cRefPtr<cTestNode> root;
  {
    std::unique_ptr<cStream> load(cStream::create(cStream::eLoad, &file));
    serializeRef(*load, root);
  }
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->list_.size(), 2u);
  const cRefPtr<cTestNode> crowd = root->list_[0], pick = root->list_[1];
  ASSERT_NE(pick, nullptr);
  EXPECT_EQ(pick->value_, 1);
  EXPECT_EQ(pick->child_, crowd) << "the pick node wraps the crowd";
  ASSERT_EQ(crowd->list_.size(), size_t(kCharacters));
  const cTestNode* last = crowd->list_.back().get();
  ASSERT_EQ(last->list_.size(), 2u);
  EXPECT_EQ(last->list_[0]->list_[0], last->list_[1]->list_[0]) << "the skin's bone is the skeleton's";
  EXPECT_EQ(last->list_[1]->list_[0]->value_, kCharacters - 1);
  EXPECT_EQ(log.text(), "");
}

// A child read through its parent link before its parent's list is read:
// the list still holds it, as the child names it (a skeleton whose first
// bone another part of the file reaches first).
TEST(StreamObjects, AParentReachedByItsChildsLinkListsTheChild) {
  cHandStream h;
  uint32_t bone = 0;
  h.node(1, [&](uint32_t) {
    bone = h.node(2, [&](uint32_t me) {
      h.ref(0);
      h.node(3, [&](uint32_t) { h.ref(0), h.ref(0), h.list([&] { h.ref(me); }); });
      h.list();
    });
    h.ref(0), h.list();
  });
  cLoading load(h.bytes());
  cRefPtr<cTestNode> skin;
  serializeRef(*load.stream, skin);
  ASSERT_NE(skin, nullptr);
  cTestNode* b = skin->child_.get();
  ASSERT_NE(b, nullptr);
  ASSERT_NE(b->parent_, nullptr);
  EXPECT_EQ(b->parent_->list_, (std::vector<cRefPtr<cTestNode>>{b}));
  load.stream.reset();
  skin = nullptr;
  EXPECT_EQ(liveNodes, 0);
}

// An object already read is never read again in place: a second
// definition meant for the same member object gets an object of its own.
TEST(StreamObjects, AnObjectIsReadInPlaceOnce) {
  Tarnwick::Test::cDebugCapture log;
  cHandStream h;
  h.node(1, [&](uint32_t) { h.ref(0), h.ref(0), h.list(); });
  h.node(2, [&](uint32_t) { h.ref(0), h.ref(0), h.list(); });
  cLoading load(h.bytes());
  cRefPtr<cTestNode> existing(new cTestNode);
  cRefPtr<cTestNode> first = existing, second = existing;
  serializeRef(*load.stream, first);
  serializeRef(*load.stream, second);
  EXPECT_EQ(first, existing);
  EXPECT_EQ(first->value_, 1);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, existing);
  EXPECT_EQ(second->value_, 2);
  EXPECT_NE(log.text().find("read into the same object"), std::string::npos);
}

TEST(StreamObjects, EveryCutOfASavedGraphRaises) {
  cRefPtr<cTestNode> a(new cTestNode), b(new cTestNode), c(new cTestNode);
  a->name_ = "root";
  a->child_ = b;
  b->parent_ = a.get();
  b->name_ = "leaf";
  b->list_ = {c, c};
  c->value_ = 7;
  c->parent_ = b.get();
  cSaved save;
  serializeObjectWrite(*save.stream, a);
  int32_t trailer = 99;
  save.stream->serialize(trailer);
  const auto& bytes = save.file.bytes_;

  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    SCOPED_TRACE(cut);
    cLoading load(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(cut)));
    cRefPtr<cSerializable> root;
    int32_t tail = 0;
    EXPECT_THROW(
        {
          serializeObjectRead(*load.stream, root);
          load.stream->serialize(tail);
        },
        cFileException);
    load.stream.reset();
    // A partly loaded graph holds owning references around its cycle of
    // lists only; break them so that nothing leaks.
    if (auto* n = dynamic_cast<cTestNode*>(root.get())) n->list_.clear();
  }
  cLoading whole(bytes);
  cRefPtr<cSerializable> root;
  int32_t tail = 0;
  serializeObjectRead(*whole.stream, root);
  whole.stream->serialize(tail);
  EXPECT_EQ(tail, 99);
}

TEST(StreamObjects, NullRegisteredAndUndefined) {
  cRefPtr<cTestNode> known(new cTestNode);
  cSaved save;
  serializeObjectWrite(*save.stream, nullptr);
  serializeObjectRegister(*save.stream, 0, known.get());
  serializeObjectWrite(*save.stream, known);
  cRefPtr<cTestNode> other(new cTestNode);
  serializeObjectRegister(*save.stream, 5, other.get());
  serializeObjectWrite(*save.stream, other);
  EXPECT_EQ(save.hex(), "00000000" "00000000" "05000000");

  Tarnwick::Test::cDebugCapture log;
  cLoading load("00000000 05000000 07000000");
  serializeObjectRegister(*load.stream, 5, other.get());
  cRefPtr<cSerializable> target(new cTestNode);
  serializeObjectRead(*load.stream, target);
  EXPECT_EQ(target, nullptr);
  serializeObjectRead(*load.stream, target);
  EXPECT_EQ(target.get(), other.get());
  // An id never defined, near or far: the stream is out of step with its
  // writer, and reading stops there.
  EXPECT_THROW(serializeObjectRead(*load.stream, target), cFileException);
  EXPECT_NE(log.text().find("undefined object id 7"), std::string::npos);
  cLoading far("0000ff7f");
  EXPECT_THROW(serializeObjectRead(*far.stream, target), cFileException);
  EXPECT_NE(log.text().find("undefined object id 2147418112"), std::string::npos);
}

TEST(StreamObjects, UnknownTypeReadsAsNullAndReadingGoesOn) {
  Tarnwick::Test::cDebugCapture log;
  // An object of a type nobody registered, whose contents (an Int) follow;
  // then an abstract type that cannot be created; then an Int.
  cSaved save;
  uint32_t first = 0x80000001u;
  save.stream->serialize(first);
  save.stream->identifierWrite("Serializable.Nowhere");
  int32_t contents = 11;
  save.stream->serialize(contents);
  uint32_t second = 0x80000002u;
  save.stream->serialize(second);
  save.stream->identifierWrite("Serializable.TestAbstract");
  int32_t last = 12;
  save.stream->serialize(last);

  cLoading load(save.file.bytes_);
  cRefPtr<cSerializable> target(new cTestNode);
  serializeObjectRead(*load.stream, target);
  EXPECT_EQ(target, nullptr);
  int32_t next = 0;
  load.stream->serialize(next);
  EXPECT_EQ(next, 11);
  serializeObjectRead(*load.stream, target);
  EXPECT_EQ(target, nullptr);
  load.stream->serialize(next);
  EXPECT_EQ(next, 12);
  EXPECT_NE(log.text().find("Serialize: Could not find 'Serializable.Nowhere'\n"), std::string::npos);
  EXPECT_NE(log.text().find("Serialize: Could not create 'Serializable.TestAbstract'\n"), std::string::npos);
}

// However deep a graph, saving and loading give each level the stack it
// needs, whatever thread they run on, and the graph goes again without
// ending the stack either. A stream nested past the bound (few bytes of a
// file each, much more to read) is refused both ways.
TEST(StreamObjects, DeepGraphsSaveAndLoadOnAnyStack) {
  constexpr int kDepth = 20000;
  cTestFileVector file;
  bool whole = false;
  // A thread with a small stack does the whole round.
  ASSERT_TRUE(Platform::stackRun(size_t(256) << 10, [&] {
    {
      cRefPtr<cTestNode> root(new cTestNode), at = root;
      for (int i = 1; i < kDepth; ++i) {
        at->child_ = new cTestNode;
        at->child_->parent_ = at.get();
        at->child_->value_ = i;
        at = at->child_;
      }
      at = nullptr;
      std::unique_ptr<cStream> save(cStream::create(cStream::eSave, &file));
      serializeObjectWrite(*save, root);
    }
    EXPECT_EQ(liveNodes, 0) << "a long chain goes link by link";
    file.position_ = 0;
    cRefPtr<cSerializable> loaded;
    {
      std::unique_ptr<cStream> load(cStream::create(cStream::eLoad, &file));
      serializeObjectRead(*load, loaded);
    }
    EXPECT_TRUE(file.eof());
    int depth = 0;
    const cTestNode* parent = nullptr;
    for (auto* n = dynamic_cast<cTestNode*>(loaded.get()); n; n = n->child_.get(), ++depth)
      if (n->value_ != depth || n->parent_ != parent) break;
      else parent = n;
    whole = depth == kDepth;
  }));
  EXPECT_TRUE(whole);
  EXPECT_EQ(liveNodes, 0);

  // A chain past the bound is refused on saving...
  {
    std::vector<cRefPtr<cTestNode>> chain(cStream::kReferenceDepthMax + 5);
    for (auto& n : chain) n = new cTestNode;
    for (size_t i = 0; i + 1 < chain.size(); ++i) chain[i]->child_ = chain[i + 1];
    cSaved save;
    try {
      serializeObjectWrite(*save.stream, chain[0]);
      ADD_FAILURE();
    } catch (const cFileException& e) {
      EXPECT_EQ(e.operation_, cFileException::eWrite);
    }
  }
  // ...and so is loading one written by hand.
  cTestFileVector deep;
  constexpr uint32_t kForged = cStream::kReferenceDepthMax + 1000;
  for (uint32_t id = 1; id <= kForged; ++id) {
    deep.write(uint32_t(id | 0x80000000u));
    deep.write(Base::tLong(id == 1 ? int32_t(0x80000001u) : 1));
    if (id == 1) deep.write(std::string("Serializable.TestNode"));
    deep.write(int32_t(0));
    deep.write(Base::tLong(0));
  }
  deep.position_ = 0;
  std::unique_ptr<cStream> load(cStream::create(cStream::eLoad, &deep));
  cRefPtr<cSerializable> root;
  Tarnwick::Test::cDebugCapture log;
  EXPECT_THROW(serializeObjectRead(*load, root), cFileException);
  EXPECT_NE(log.text().find("nested deeper"), std::string::npos);
  EXPECT_LT(deep.position_, deep.bytes_.size());
  load.reset();
  root = nullptr;
  EXPECT_EQ(liveNodes, 0);
}

namespace {

// A type that stores itself in a form of its own: its description writes
// and reads a number, the object's own serialize nothing.
class cTestOwnForm : public cSerializable {
 public:
  class cDescription : public cSerializableDescription {
   public:
    using cSerializableDescription::cSerializableDescription;
    void serializeContents(cStream& stream, cSerializable* object) override {
      int32_t n = static_cast<cTestOwnForm*>(object)->number_;
      stream.serialize(n);
    }
    cRefPtr<cSerializable> create(cStream& stream) override {
      int32_t n = 0;
      stream.serialize(n);
      cRefPtr<cTestOwnForm> made(new cTestOwnForm);
      made->number_ = n;
      return made;
    }
    bool storesItself() const override { return true; }
  };
  static cDescription description_;
  cSerializableDescription* serializableDescription() const override { return &description_; }
  int32_t number_ = 0;
};
cTestOwnForm::cDescription cTestOwnForm::description_("TestOwnForm", &cSerializable::description_, nullptr);

}  // namespace

// An object already held is read into only when the stream holds its very
// type, stored through its serialize: anything else is made anew, so the
// stream stays in step with its writer.
TEST(StreamObjects, ReadInPlaceOnlyAsTheSameTypeStoredThroughItsSerialize) {
  cRefPtr<cTestOwnForm> own(new cTestOwnForm);
  own->number_ = 7;
  cRefPtr<cTestNode> node(new cTestNode);
  node->value_ = 3;
  cSaved save;
  serializeObjectWrite(*save.stream, own);
  serializeObjectWrite(*save.stream, node);
  serializeObjectWrite(*save.stream, node);
  int32_t trailer = 99;
  save.stream->serialize(trailer);

  cLoading load(save.file.bytes_);
  cRefPtr<cSerializable> held(new cTestOwnForm);
  const cRefPtr<cSerializable> heldBefore = held;
  serializeObjectRead(*load.stream, held);
  ASSERT_NE(held, heldBefore) << "made from its own form";
  EXPECT_EQ(static_cast<cTestOwnForm*>(held.get())->number_, 7);
  cRefPtr<cTestOther> other(new cTestOther);
  const cRefPtr<cTestOther> otherBefore = other;
  serializeRef(*load.stream, other);
  EXPECT_EQ(other, nullptr) << "a node is no cTestOther";
  EXPECT_EQ(otherBefore->value_, 0.0f);
  cRefPtr<cTestNode> back;
  serializeRef(*load.stream, back);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->value_, 3);
  int32_t tail = 0;
  load.stream->serialize(tail);
  EXPECT_EQ(tail, 99);
}

// ---- typed references ----

TEST(StreamTypedReferences, Members) {
  cRefPtr<cTestNode> shared(new cTestNode);
  shared->value_ = 5;
  cRefPtr<cTestOther> other(new cTestOther);
  other->value_ = 1.5f;
  cSaved save;
  cRefPtr<cTestNode> none;
  serializeRef(*save.stream, none);
  serializeRef(*save.stream, shared);
  serializeRef(*save.stream, shared);
  serializeRef(*save.stream, other);
  cTestNode* plain = shared.get();
  serializePointer(*save.stream, plain);
  EXPECT_EQ(save.hex().substr(0, 8), "00000000");

  cLoading load(save.file.bytes_);
  // Null into a member that held an object: the member lets it go.
  bool released = false;
  struct cWatched : cTestNode {
    explicit cWatched(bool* flag) : flag_(flag) {}
    ~cWatched() override { *flag_ = true; }
    bool* flag_;
  };
  cRefPtr<cTestNode> m1(new cWatched(&released));
  serializeRef(*load.stream, m1);
  EXPECT_EQ(m1, nullptr);
  EXPECT_TRUE(released);
  // A new object read into the member's own object.
  cRefPtr<cTestNode> existing(new cTestNode);
  cRefPtr<cTestNode> m2 = existing;
  serializeRef(*load.stream, m2);
  EXPECT_EQ(m2.get(), existing.get());
  EXPECT_EQ(m2->value_, 5);
  // A back reference replaces whatever the member held.
  cRefPtr<cTestNode> m3(new cTestNode);
  serializeRef(*load.stream, m3);
  EXPECT_EQ(m3.get(), existing.get());
  // An object of another type: the member stays null, but the object is
  // still made, read and entered.
  cRefPtr<cTestNode> m4;
  serializeRef(*load.stream, m4);
  EXPECT_EQ(m4, nullptr);
  cTestNode* m5 = nullptr;
  serializePointer(*load.stream, m5);
  EXPECT_EQ(m5, existing.get());
  EXPECT_TRUE(load.file.eof());
  auto* table = load.stream->helper(kStreamHelperObjectsLoad);
  EXPECT_NE(table, nullptr);
}

TEST(StreamTypedReferences, MismatchedObjectStillResolvesLater) {
  cRefPtr<cTestOther> other(new cTestOther);
  other->value_ = 2.5f;
  cSaved save;
  serializeRef(*save.stream, other);
  serializeRef(*save.stream, other);
  cLoading load(save.file.bytes_);
  cRefPtr<cTestNode> wrong;
  serializeRef(*load.stream, wrong);
  EXPECT_EQ(wrong, nullptr);
  cRefPtr<cTestOther> right;
  serializeRef(*load.stream, right);
  ASSERT_NE(right, nullptr);
  EXPECT_EQ(right->value_, 2.5f);
}

// A member takes the object read as its own type on every read, also where
// that type does not start the object, for objects of several types in turn.
TEST(StreamTypedReferences, EachReadTakesTheMembersPartOfTheObject) {
  std::vector<cRefPtr<cSerializable>> objects;
  for (int32_t i = 0; i < 6; ++i) {
    cRefPtr<cTestNode> node(i % 2 ? new cTestNode : new cTestMixed);
    node->value_ = 10 + i;
    objects.emplace_back(node.get());
  }
  cRefPtr<cTestOther> other(new cTestOther);
  objects.emplace_back(other.get());
  cSaved save;
  for (cRefPtr<cSerializable>& object : objects) serializeObjectWrite(*save.stream, object);
  for (cRefPtr<cSerializable>& object : objects) serializeObjectWrite(*save.stream, object);

  cLoading load(save.file.bytes_);
  std::vector<cRefPtr<cTestNode>> read(objects.size() * 2);
  for (cRefPtr<cTestNode>& member : read) serializeRef(*load.stream, member);
  EXPECT_TRUE(load.file.eof());
  for (size_t i = 0; i < read.size(); ++i) {
    SCOPED_TRACE(i);
    const size_t k = i % objects.size();
    if (k == 6) {
      EXPECT_EQ(read[i], nullptr);
      continue;
    }
    ASSERT_NE(read[i], nullptr);
    EXPECT_EQ(read[i]->value_, int32_t(10 + k));
    EXPECT_EQ(dynamic_cast<cTestMixed*>(read[i].get()) != nullptr, k % 2 == 0);
    EXPECT_EQ(read[i].get(), read[k].get()) << "the back reference gives the same object";
  }
  auto* mixed = dynamic_cast<cTestMixed*>(read[0].get());
  ASSERT_NE(mixed, nullptr);
  EXPECT_EQ(mixed->pad[2], 3.0);
}

TEST(StreamObjects, IdDefinedTwiceKeepsBothObjectsAlive) {
  // Two definitions of id 1; the second is read into a plain pointer, which
  // holds no reference: the stream must keep it alive all the same.
  cTestFileVector file;
  for (int32_t value : {1, 2}) {
    file.write(uint32_t(0x80000001u));
    if (value == 1) {
      file.write(Base::tLong(int32_t(0x80000001u)));
      file.write(std::string("Serializable.TestNode"));
    } else {
      file.write(Base::tLong(1));
    }
    file.write(value);
    file.write(Base::tLong(0));  // name
    file.write(uint32_t(0));     // child
    file.write(uint32_t(0));     // parent
    file.write(Base::tLong(0));  // list
  }
  file.write(uint32_t(1));
  file.position_ = 0;
  std::unique_ptr<cStream> load(cStream::create(cStream::eLoad, &file));
  cRefPtr<cTestNode> first;
  serializeRef(*load, first);
  cTestNode* second = nullptr;
  serializePointer(*load, second);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->value_, 2);
  cTestNode* back = nullptr;
  serializePointer(*load, back);
  EXPECT_EQ(back, first.get());
  EXPECT_EQ(first->value_, 1);
}
