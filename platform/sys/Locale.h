// The user's regional settings that the player shows times with.
#pragma once

namespace sys {

// The character between hours, minutes and seconds (Windows: the user's locale; elsewhere ":").
char16_t TimeSeparator();

}  // namespace sys
