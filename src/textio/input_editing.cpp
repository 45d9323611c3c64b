#include "textio/input_editing.h"

// Work in progress.
