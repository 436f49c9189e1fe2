// The pose values of the engine: the shared records of the tracking interface.
#pragma once

#include "TrakTypes.h"
