// List slots of the connection. The list classes come with the server-list support.
#include "QsaVaneUniInternal.h"

// Every getter here answers null, so a caller has to treat null as the ordinary result. The int
// argument is unnamed because no value of it changes the answer.
ZSDBList* QsaVaneUniInternal::GetList(int) { return nullptr; }
// Nothing is ever handed out, so there is nothing to free. A getter that starts returning an
// object needs its release filled in at the same time, or each fetched list leaks.
void QsaVaneUniInternal::ReleaseList(ZSDBList*) {}
AHMList* QsaVaneUniInternal::GetAHMList() { return nullptr; }
void QsaVaneUniInternal::ReleaseAHMList(AHMList*) {}
WAVList* QsaVaneUniInternal::GetWAVList() { return nullptr; }
void QsaVaneUniInternal::ReleaseWAVList(WAVList*) {}
CHLList* QsaVaneUniInternal::GetCHLList() { return nullptr; }
void QsaVaneUniInternal::ReleaseCHLList(CHLList*) {}
EQFList* QsaVaneUniInternal::GetEQFList() { return nullptr; }
void QsaVaneUniInternal::ReleaseEQFList(EQFList*) {}
SYSList* QsaVaneUniInternal::GetSYSList() { return nullptr; }
void QsaVaneUniInternal::ReleaseSYSList(SYSList*) {}
AFMList* QsaVaneUniInternal::GetAFMList() { return nullptr; }
void QsaVaneUniInternal::ReleaseAFMList(AFMList*) {}
EVLList* QsaVaneUniInternal::GetEVLList() { return nullptr; }
void QsaVaneUniInternal::ReleaseEVLList(EVLList*) {}
OKMList* QsaVaneUniInternal::GetOKMList() { return nullptr; }
void QsaVaneUniInternal::ReleaseOKMList(OKMList*) {}
