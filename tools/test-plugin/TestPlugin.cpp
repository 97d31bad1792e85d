// A plug-in for tests only: it describes two formats and decodes nothing.
#include "platform/bass/win32/BassPlugin.h"

#ifndef VL_TEST_PLUGIN_NO_ENTRY

namespace {

const BASS_PLUGINFORM kFormats[] = {
    {0x10001, "Test format one", "*.tf1"},
    {0x10002, "Test format two", "*.tf2;*.tf2x"},
};
const BASS_PLUGININFO kInfo = {0x02040000, 2, kFormats};

}  // namespace

extern "C" __declspec(dllexport) const BASS_PLUGININFO* VlBassPluginInfo(uint32_t version) {
  // Only a 2.4 library knows this layout.
  return (version >> 16) == 0x0204 ? &kInfo : nullptr;
}

#else

extern "C" __declspec(dllexport) int VlTestPluginPresent() {
  return 1;
}

#endif
