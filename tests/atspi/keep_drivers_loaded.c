/* Preloaded into the processes of a display test (with_display.sh): the graphics driver that Mesa
 * loads for Qt's GLX integration is unloaded again when Qt closes its display connection, and
 * what the driver kept would then reach the leak checker from "an unknown module", which no
 * suppression can name, and only on machines whose driver keeps something. Kept loaded to the
 * process's end, the driver's memory stays reachable from its own data (or, where it is not, is
 * named by scripts/lsan.supp), while a leak of ours still fails the test. Every other library is
 * unloaded as before. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <link.h>
#include <stddef.h>
#include <string.h>

int dlclose(void* handle) {
  static int (*next)(void*);
  if (next == NULL) {
    next = (int (*)(void*))dlsym(RTLD_NEXT, "dlclose");
  }
  struct link_map* map = NULL;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map != NULL && map->l_name != NULL &&
      strstr(map->l_name, "/dri/") != NULL) {
    return 0;
  }
  return next(handle);
}
