/*
 * Holds the player bar's arithmetic: volume steps kept within 0 to 1, and the volume and time
 * texts.
 */
#include "player/Transport.h"

#include <cmath>
#include <cstdio>
#include <cstring>

float VolumeStepDown(float v) {
  if (v <= 0.0f) return 0.0f;
  // The step is worked in double: from 0.8f, about 0.8000000119 minus 0.05 is stored back as
  // 0.75f.
  const double next = static_cast<double>(v) - 0.05;
  return next < 0.0 ? 0.0f : static_cast<float>(next);
}

float VolumeStepUp(float v) {
  if (v >= 1.0f) return 1.0f;
  const double next = static_cast<double>(v) + 0.05;
  return next > 1.0 ? 1.0f : static_cast<float>(next);
}

std::u16string VolumeText(float v) {
  char text[64];
  snprintf(text, sizeof text, "%.0f", static_cast<double>(v) * 100);
  return std::u16string(text, text + strlen(text));
}

std::u16string TimeText(float ms, char16_t separator) {
  double whole = std::round(static_cast<double>(ms));
  if (!(whole >= 0)) whole = 0;  // never below 0; NaN counts as 0
  // Only the time of day counts, as a date-time of ms / 86400000 days would show it.
  const double ofDay = std::fmod(whole, 86400000.0);
  // Example: 125400 ms gives 125 seconds, so mm is 2 and ss is 5, shown as 02:05 with ':' as
  // separator; 3600000 ms shows 00:00.
  const int seconds = static_cast<int>(ofDay / 1000);
  const int mm = seconds / 60 % 60, ss = seconds % 60;
  return {static_cast<char16_t>(u'0' + mm / 10), static_cast<char16_t>(u'0' + mm % 10), separator,
          static_cast<char16_t>(u'0' + ss / 10), static_cast<char16_t>(u'0' + ss % 10)};
}
