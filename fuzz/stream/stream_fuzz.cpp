// Loads an object stream from arbitrary bytes through a small graph of
// registered types that use every kind of stream item: values, pooled
// texts, counted arrays, byte blocks, owned, shared and back references.
#include <cstdint>
#include <memory>
#include <vector>

#include "tests/support/vector_file.h"
#include "util/stream/stream.h"

using namespace Tarnwick;
using namespace Tarnwick::Util;

namespace {

class cFuzzNode : public cSerializable {
  TW_SERIALIZABLE(cFuzzNode)
 public:
  cStream& serialize(cStream& stream) override {
    cSerializable::serialize(stream);
    stream.serialize(flag_).serialize(number_).serialize(name_).serialize(position_).serialize(colour_);
    serializeRef(stream, child_);
    // A plain pointer, so the link back to a parent adds no count that would keep parent and child
    // alive through each other.
    serializePointer(stream, parent_);
    if (stream.isLoading()) {
      // The count must come before the references: a count of 3 makes three null slots, which the
      // loop below then fills by reading three references.
      children_.assign(size_t(stream.countRead()), nullptr);
    } else {
      stream.countWrite(int(children_.size()));
    }
    for (auto& c : children_) serializeRef(stream, c);
    stream.blockEnd();
    char* data = block_.empty() ? nullptr : block_.data();
    int size = int(block_.size());
    stream.buffer(data, size);
    // On loading, the stream hands back an array that belongs to this method, so its bytes are
    // copied into block_ before it is freed.
    if (stream.isLoading()) {
      block_.assign(data, data + size);
      delete[] data;
    }
    return stream;
  }
  bool flag_ = false;
  int32_t number_ = 0;
  std::string name_;
  Base::cVector3<float> position_;
  Base::cColour colour_;
  cRefPtr<cFuzzNode> child_;
  cFuzzNode* parent_ = nullptr;
  std::vector<cRefPtr<cFuzzNode>> children_;
  std::vector<char> block_;
};
cSerializableDescription cFuzzNode::description_("FuzzNode", &cSerializable::description_, createInstance<cFuzzNode>);

class cFuzzLeaf : public cSerializable {
  TW_SERIALIZABLE(cFuzzLeaf)
 public:
  cStream& serialize(cStream& stream) override {
    return stream.serialize(matrix_).serialize(time_).serialize(when_);
  }
  Base::cMatrix4<float> matrix_;
  Base::tTime time_;
  std::string when_;
};
// No field here holds a leaf, so one is made only when the stream itself names the type.
cSerializableDescription cFuzzLeaf::description_("FuzzLeaf", &cSerializable::description_, createInstance<cFuzzLeaf>);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Test::cTestFileVector file(std::vector<uint8_t>(data, data + size));
  std::vector<cRefPtr<cSerializable>> roots;
  {
    std::unique_ptr<cStream> stream(cStream::create(cStream::eLoad, &file));
    try {
      // A node file: one reference, then whatever follows.
      for (int i = 0; i < 4 && !file.eof(); ++i) {
        cRefPtr<cSerializable> root;
        serializeObjectRead(*stream, root);
        // Kept before the text is read, so a throw there still leaves this object in roots.
        roots.push_back(root);
        std::string text;
        stream->identifier(text);
      }
    } catch (const cFileException&) {
    }
    // Because roots is declared outside this block, it would outlive the stream; clearing it here
    // releases the objects while the stream still exists, also after a read that threw.
    roots.clear();
  }
  return 0;
}
