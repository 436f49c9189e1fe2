// An internal header is out of reach of a program that links only VkClient.
#include "QsaVaneUniInternal.h"
