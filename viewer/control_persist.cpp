/*
 * Turns the control's size and URL into one flat byte record and back over a sequential stream.
 * Writing builds the whole record in memory and then sends it in as many pieces as the stream
 * takes. Reading fetches the fixed header first, and only a header with the right version and an
 * acceptable length leads on to the URL's bytes. The caller's properties are assigned last.
 */
#include "viewer/control_persist.h"

#include "util/system/log.h"

namespace Tarnwick::Viewer {

namespace {

void put32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = uint8_t(value >> (8 * i));
}

// Each byte is widened before its shift; otherwise it would be promoted to a signed int, which a
// high byte moved up by 24 could overflow.
uint32_t get32(const uint8_t* at) {
  return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

// The whole block or a failure: a stream may hand over less than asked at
// a time.
HRESULT readAll(ISequentialStream* stream, uint8_t* data, uint32_t bytes) {
  while (bytes > 0) {
    ULONG got = 0;
    const HRESULT hr = stream->Read(data, bytes, &got);
    if (failed(hr)) return hr;
    // A success that delivers nothing would repeat this loop forever, and a count above what was
    // asked would wrap the remainder.
    if (got == 0 || got > bytes) return STG_E_READFAULT;
    data += got;
    bytes -= got;
  }
  return S_OK;
}

HRESULT writeAll(ISequentialStream* stream, const uint8_t* data, uint32_t bytes) {
  while (bytes > 0) {
    ULONG put = 0;
    const HRESULT hr = stream->Write(data, bytes, &put);
    if (failed(hr)) return hr;
    if (put == 0 || put > bytes) return STG_E_WRITEFAULT;
    data += put;
    bytes -= put;
  }
  return S_OK;
}

}  // namespace

uint64_t controlPropertiesSize(const tControlProperties& properties) {
  return kControlPropertiesHeader + 2 * uint64_t(properties.url.size());
}

HRESULT controlPropertiesWrite(ISequentialStream* stream, const tControlProperties& properties) {
  if (!stream) return E_POINTER;
  if (properties.url.size() > kControlPropertiesUrlMax) return E_FAIL;
  const uint32_t units = uint32_t(properties.url.size());
  std::string record(kControlPropertiesHeader + 2 * size_t(units), '\0');
  auto* bytes = reinterpret_cast<uint8_t*>(record.data());
  put32(bytes, kControlPropertiesVersion);
  put32(bytes + 4, properties.cx);
  put32(bytes + 8, properties.cy);
  put32(bytes + 12, units);
  for (uint32_t i = 0; i < units; ++i) {
    bytes[kControlPropertiesHeader + 2 * i] = uint8_t(properties.url[i]);
    bytes[kControlPropertiesHeader + 2 * i + 1] = uint8_t(properties.url[i] >> 8);
  }
  return writeAll(stream, bytes, uint32_t(record.size()));
}

HRESULT controlPropertiesRead(ISequentialStream* stream, tControlProperties& properties) {
  if (!stream) return E_POINTER;
  uint8_t header[kControlPropertiesHeader];
  if (const HRESULT hr = readAll(stream, header, sizeof header); failed(hr)) return hr;
  const uint32_t version = get32(header);
  if (version != kControlPropertiesVersion) {
    Util::logError("Control properties of version %u, expected %u\n", version, kControlPropertiesVersion);
    return E_FAIL;
  }
  const uint32_t units = get32(header + 12);
  // Tested before the buffer is sized, so a damaged length cannot ask for more than 65536 bytes.
  if (units > kControlPropertiesUrlMax) {
    Util::logError("Control properties: a URL of %u characters is longer than any\n", units);
    return E_FAIL;
  }
  std::string text(2 * size_t(units), '\0');
  if (const HRESULT hr = readAll(stream, reinterpret_cast<uint8_t*>(text.data()), uint32_t(text.size())); failed(hr))
    return hr;
  std::u16string url(units, u'\0');
  // The low byte comes first. The casts to uint8_t matter where char is signed: 0xE9 would
  // otherwise widen to 0xFFE9.
  for (uint32_t i = 0; i < units; ++i)
    url[i] = char16_t(uint8_t(text[2 * i]) | uint16_t(uint8_t(text[2 * i + 1])) << 8);
  properties.cx = get32(header + 4);
  properties.cy = get32(header + 8);
  properties.url = std::move(url);
  return S_OK;
}

}  // namespace Tarnwick::Viewer
