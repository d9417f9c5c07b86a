// Fetches one address through the scripts' HTTP client, trusting only the certificate
// authorities of the file given, and prints the status and body or the error:
//   https_get <url> <ca-file>
// Exit code 0 when the request succeeded, 1 when it failed.
#include "client/scripter/htscriptparse.library.documents.h"
#include "common/utf.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: https_get <url> <ca-file>\n");
    return 2;
  }
  qev::client::THtInetClient client;
  client.TimeoutMs = 20000;
  client.CaFile = argv[2];
  try {
    const std::u16string body = client.Get(qev::common::Utf8ToUtf16(argv[1]));
    std::printf("status %d\n%s\n", client.StatusCode, qev::common::Utf16ToUtf8(body).c_str());
    return 0;
  } catch (const std::exception& e) {
    std::printf("error: %s\n", e.what());
    return 1;
  }
}
