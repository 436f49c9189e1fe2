/*
 * Holds the ten head-map names; the last four places are "RESERVED".
 */
#include "HeadMapNames.h"

const char* const kHeadMapNames[10] = {"DFT:Default", "UNO:Unity", "SLV",      "TWS",
                                       "SDO",         "WLC",       "RESERVED", "RESERVED",
                                       "RESERVED",    "RESERVED"};
