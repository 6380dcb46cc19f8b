// The drawing's run-long counters.
#include "common/presentation.h"

PresentationState presentation;
