// The entry that a plug-in DLL exports for the audio library to load it:
//
//   extern "C" __declspec(dllexport) const BASS_PLUGININFO* VlBassPluginInfo(uint32_t version);
//
// `version` is the loading library's BASS_GetVersion. The plug-in returns its description (which
// must stay valid while the DLL is loaded), or null to refuse that library. A DLL without this
// export is not a plug-in and is not kept loaded.
#pragma once

#include <cstdint>

#include "platform/bass/Bass.h"

constexpr const char* kBassPluginEntry = "VlBassPluginInfo";
using BassPluginEntry = const BASS_PLUGININFO* (*)(uint32_t version);
