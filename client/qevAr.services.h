// The client library's services from the layers above the shell (qevAr.services.cpp).
#pragma once

#include "client/shell/lib_qev.h"

namespace qev::client {

TClientLibraryServices MakeClientServices();

} // namespace qev::client
