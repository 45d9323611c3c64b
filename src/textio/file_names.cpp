#include "textio/file_names.h"

// Work in progress.
