/*
 * Defines the destructors of the list base classes out of line, each simply defaulted.
 */
#include "ZSDBList.h"

ZSDBList::~ZSDBList() = default;
WAVList::~WAVList() = default;
AHMList::~AHMList() = default;
CHLList::~CHLList() = default;
EQFList::~EQFList() = default;
SYSList::~SYSList() = default;
AFMList::~AFMList() = default;
EVLList::~EVLList() = default;
OKMList::~OKMList() = default;
