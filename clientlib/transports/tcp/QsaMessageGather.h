// A transport that can gather the messages of one engine tick and send them with one write:
// between BeginGather and EndGather nothing goes out until a request waits for its answer
// (what is gathered goes first) or the gather ends. The bytes on the wire are the same.
#pragma once

#include <QsaVaneTypes.h>

class VKCLIENT_API QsaMessageGather {
public:
    virtual ~QsaMessageGather();
    virtual void BeginGather() = 0;
    // Sends what was gathered; false when that write failed.
    virtual bool EndGather() = 0;
};
