// Saves a user's sign-in key where the client keeps keys, under the name the client gives it on
// this machine (the device file number read as the client reads it at its start), so that the
// client as it ships signs the user in at once:
//   save_key <key-folder> <login> <key>
#include "client/services/request.h"
#include "client/shell/glob.h"

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: save_key <key-folder> <login> <key>\n");
    return 2;
  }
  const qev::client::TDeviceNumbers device = qev::client::ReadThisDevice();
  if (!qev::client::SaveAuthKey(argv[1], argv[2], device.FileNumber, argv[3])) {
    std::fprintf(stderr, "save_key: the key could not be saved in %s\n", argv[1]);
    return 1;
  }
  std::printf("saved as %s\n", qev::client::KeyFileName(argv[2], device.FileNumber).c_str());
  return 0;
}
