// The control's property record read from a stream of arbitrary bytes. The
// first byte is how many bytes the stream hands over at a time (0: all it
// has). A record that reads whole writes back as the very bytes it took;
// any other answer leaves the properties as they were.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tests/control/memory_stream.h"
#include "viewer/control_persist.h"

using namespace Tarnwick;
using namespace Tarnwick::Platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  cComPtr<Test::cMemoryStream> in = cComPtr<Test::cMemoryStream>::adopt(new Test::cMemoryStream);
  in->bytes.assign(data + 1, data + size);
  if (data[0]) in->readLimit = data[0];
  Viewer::tControlProperties properties;
  properties.cx = 7;
  properties.cy = 9;
  properties.url = u"kept";
  const HRESULT hr = Viewer::controlPropertiesRead(in.get(), properties);
  if (failed(hr)) {
    if (properties.cx != 7 || properties.cy != 9 || properties.url != u"kept") std::abort();
    return 0;
  }
  if (hr != S_OK || properties.url.size() > Viewer::kControlPropertiesUrlMax) std::abort();
  cComPtr<Test::cMemoryStream> out = cComPtr<Test::cMemoryStream>::adopt(new Test::cMemoryStream);
  if (Viewer::controlPropertiesWrite(out.get(), properties) != S_OK) std::abort();
  if (out->bytes.size() != in->position || Viewer::controlPropertiesSize(properties) != in->position) std::abort();
  if (!std::equal(out->bytes.begin(), out->bytes.end(), in->bytes.begin())) std::abort();
  return 0;
}
