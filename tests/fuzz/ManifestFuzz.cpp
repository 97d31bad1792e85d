// The manifest as the update check reads it: the marker test, the scan of its four values and
// the conversion of the remote version. Values can only be cut from the text, and a version
// either converts or raises the conversion's own error.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/sys/IntConv.h"
#include "update/Manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  (void)update::IsManifest(text);
  const update::TManifestValues v = update::ScanManifest(text);
  for (const std::string* s : {&v.ver, &v.newfile, &v.host, &v.murl}) {
    if (s->size() > size) abort();
  }
  std::u16string remote(v.ver.begin(), v.ver.end());
  try {
    (void)update::IsNewerVersion(u"1001", remote);
  } catch (const sys::EConvertError&) {
  }
  return 0;
}
