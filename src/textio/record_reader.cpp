#include "textio/record_reader.h"

// Work in progress.
