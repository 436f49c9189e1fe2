/*
 * Names the null transport "None" and gives that same name as its connection description.
 */
#include "QsaVaneNone.h"

#include <cstdio>

QsaVaneNone::QsaVaneNone() {
    SetTransportName("None");
}

bool QsaVaneNone::ConnectionDescription(QsaConnectionDescription* desc) {
    if (!desc) return false;
    std::snprintf(desc->transport, sizeof desc->transport, "%s", "None");
    return true;
}
