#include "textio/console_answers.h"

// Work in progress.
