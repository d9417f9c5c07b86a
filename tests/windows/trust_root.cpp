// Trusts an authority the way an administrator does on Windows: its certificate goes into the
// local machine's "Root" store, which every program's chain engine reads.
//   trust_root <pem-file>
// Exit code 0 once the store holds it.
#include <windows.h>

#include <wincrypt.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Decodes the PEM text to DER in two passes, the first for the size and the second for the bytes,
// then adds the result to the store. Exit code 2 means wrong arguments or no decodable
// certificate, 1 that the store did not open or refused it.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: trust_root <pem-file>\n");
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  const std::string pem{std::istreambuf_iterator<char>(file), {}};
  DWORD size = 0;
  // With no output buffer the call only sets size to the bytes needed. A file that cannot be read
  // leaves pem empty and ends here too.
  if (pem.empty() || !CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()),
                                           CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr,
                                           nullptr)) {
    std::fprintf(stderr, "no certificate in %s\n", argv[1]);
    return 2;
  }
  std::vector<BYTE> der(size);
  if (!CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()),
                            CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr)) {
    std::fprintf(stderr, "no certificate in %s\n", argv[1]);
    return 2;
  }
  HCERTSTORE root = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0,
                                  CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
  if (root == nullptr) {
    std::fprintf(stderr, "the Root store does not open (error %lu)\n", GetLastError());
    return 1;
  }
  // Replacing an existing match lets a repeated run succeed.
  const BOOL added = CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING, der.data(), size,
                                                      CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
  // Taken before the store is closed, since that call may overwrite the thread's last error.
  const DWORD error = GetLastError();
  CertCloseStore(root, 0);
  if (!added) {
    std::fprintf(stderr, "the Root store refused the certificate (error %lu)\n", error);
    return 1;
  }
  std::printf("trusted %s\n", argv[1]);
  return 0;
}
