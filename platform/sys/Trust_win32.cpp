#include <windows.h>
// after windows.h
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <string>

#include "platform/sys/Trust.h"

namespace sys {

namespace {

std::u16string SimpleName(PCCERT_CONTEXT cert) {
  DWORD n = CertGetNameStringW(cert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, nullptr, 0);
  if (n <= 1) return {};
  std::wstring name(n, L'\0');
  n = CertGetNameStringW(cert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name.data(), n);
  if (n <= 1) return {};
  return std::u16string(reinterpret_cast<const char16_t*>(name.data()), n - 1);
}

}  // namespace

TrustResult VerifySignedBy(const std::u16string& path, const std::u16string& signer) {
  WINTRUST_FILE_INFO file{};
  file.cbStruct = sizeof(file);
  file.pcwszFilePath = reinterpret_cast<const wchar_t*>(path.c_str());

  WINTRUST_DATA data{};
  data.cbStruct = sizeof(data);
  data.dwUIChoice = WTD_UI_NONE;
  data.fdwRevocationChecks = WTD_REVOKE_NONE;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  data.dwProvFlags = WTD_CACHE_ONLY_URL_RETRIEVAL;

  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);

  TrustResult result = TrustResult::NotTrusted;
  if (status == ERROR_SUCCESS) {
    // The verification alone is not enough: some systems skip its final policy step for
    // SHA-256 leaves and then pass a signer whose root nobody trusts. The signer's own chain
    // still records that, so it must be free of errors too.
    result = TrustResult::ChainError;
    CRYPT_PROVIDER_DATA* prov = WTHelperProvDataFromStateData(data.hWVTStateData);
    CRYPT_PROVIDER_SGNR* sgnr = prov ? WTHelperGetProvSignerFromChain(prov, 0, FALSE, 0) : nullptr;
    if (sgnr && sgnr->pChainContext &&
        sgnr->pChainContext->TrustStatus.dwErrorStatus == CERT_TRUST_NO_ERROR) {
      CRYPT_PROVIDER_CERT* leaf = WTHelperGetProvCertFromChain(sgnr, 0);
      if (leaf && leaf->pCert)
        result =
            SimpleName(leaf->pCert) == signer ? TrustResult::Trusted : TrustResult::OtherSigner;
    }
  }

  data.dwStateAction = WTD_STATEACTION_CLOSE;
  WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  return result;
}

}  // namespace sys
