/*
 * Keeps one worker pool for the process.
 */
#include "textio/scan_workers.h"

namespace ewdeck::textio {

ScanWorkers& scan_workers() {
  // Built once, even if first calls race; exit joins its threads.
  static ScanWorkers workers;
  return workers;
}

}  // namespace ewdeck::textio
