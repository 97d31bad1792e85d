// Whether a file carries a valid Authenticode signature of a given publisher.
#pragma once

#include <string>

namespace sys {

enum class TrustResult {
  Trusted,      // signature valid, signer's chain clean, signer is the publisher asked for
  NotTrusted,   // no signature, a broken one, or a file changed after signing
  ChainError,   // the signer's certificate chain has an error (untrusted root, expired, ...)
  OtherSigner,  // validly signed, but by someone else
  Unavailable,  // this system has no trust verification (builds other than Windows)
};

// Checks path's Authenticode signature with the system's trust verification (no user
// interface, no revocation look-ups over the network), then the signer's certificate chain and
// the signer's name (its certificate's simple display name, compared exactly). Only Trusted
// means the file may be run.
TrustResult VerifySignedBy(const std::u16string& path, const std::u16string& signer);

}  // namespace sys
