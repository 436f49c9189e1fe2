/*
 * Guards a recursive mutex for a scope; held_ records this guard's single entry, and a null
 * section is never entered.
 */
#include "CritSecLock.h"

CritSecLock::CritSecLock(std::recursive_mutex* section, bool lock) : section_(section) {
    if (lock) Lock();
}

CritSecLock::~CritSecLock() {
    Unlock();
}

void CritSecLock::Lock() {
    if (held_ || !section_) return;
    section_->lock();
    held_ = true;
}

void CritSecLock::Unlock() {
    if (!held_) return;
    section_->unlock();
    held_ = false;
}
