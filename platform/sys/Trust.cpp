/*
 * Reports Unavailable for every file, so nothing here is ever Trusted.
 */
#include "platform/sys/Trust.h"

namespace sys {

TrustResult VerifySignedBy(const std::u16string&, const std::u16string&) {
  return TrustResult::Unavailable;
}

}  // namespace sys
