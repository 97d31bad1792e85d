// The player bar's arithmetic and texts: volume steps, the volume text and the time text.
#pragma once

#include <string>

// One press of volume-down / volume-up from volume v: 0.05 less / more, made in double and
// stored in single, kept within 0.0 to 1.0.
float VolumeStepDown(float v);
float VolumeStepUp(float v);
// The volume as the bar shows it: v times 100, no decimals ("80").
std::u16string VolumeText(float v);
// A position or length in milliseconds as "nn<sep>ss": minutes within the hour and whole seconds
// of the time rounded to the nearest millisecond; hours are not shown.
std::u16string TimeText(float ms, char16_t separator);
