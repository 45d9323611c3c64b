#include "textio/output_editing.h"

// Work in progress.
