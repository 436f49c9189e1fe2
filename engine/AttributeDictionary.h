// The engine's vocabulary: one constant row per attribute id, and the keyword maps, legacy ids,
// sample rates and status texts that go with it.
#pragma once

#include <cstdint>

class QsaVaneUni;

enum AttributeValueType : int32_t {
    kValueNone = 0,
    kValueText = 1,
    kValueVector = 2,
    kValuePose = 3,
    kValueFloat = 4,
    kValueInt = 5,
    kValueControl = 6,
    kValueArray = 7,
};

enum AttributeObjectClass : int32_t {
    kClassEngine = 1,
    kClassListener = 2,
    kClassSource = 3,
    kClassWall = 4,
    kClassPath = 5,
    kClassInvalid = 6,
};

struct AttributeRow {
    int32_t id;
    const char* name;
    int32_t valueType;
    int32_t objectClass;
};

// The row of an id, never null: the invalid row (id -1) for ids without one. Legacy ids
// (1 to 127) answer the row of their present id.
const AttributeRow* LookupAttribute(int id);
const char* AttributeName(int id);
int AttributeValueType(int id);
int AttributeObjectClass(int id);

// Listener and source positions and orientations, the wave file name, control and position.
bool IsAudioRelevant(int id);

// Keyword of a text line to a number: a text beginning with a digit is read as a C integer
// (0x hexadecimal, leading 0 octal); otherwise the map's value, or -1.
int AttributeIdFromName(const char* text);
int UnitsFromName(const char* text);
int WaveControlFromName(const char* text);

// The five selectable server sample rates: code 0 and a null label outside 0 to 4.
int SampleRateCode(int index);
const char* SampleRateName(int index);

// An engine status (engine attribute "Status") as a message for the user. False, and nothing
// written, for a null buffer, a size below 32 or a positive status (success). Otherwise the
// connection's text for it when there is one (server may be null), else the engine's own.
bool GetStatusText(QsaVaneUni* server, int status, char* buffer, int size);
