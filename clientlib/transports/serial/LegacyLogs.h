// The legacy serial transport's access to the library's two logs (the message log and the error
// log), each call under the log lock.
#pragma once

#include "QsaVaneTypes.h"

#include <string>

namespace legacylog {

enum class Log { Message, Error };

VKCLIENT_API void Add(Log log, const char* text);
// Continues the newest message of the log.
VKCLIENT_API void AppendToLast(Log log, const char* text);
// The newest message, as added.
VKCLIENT_API std::string Newest(Log log);
// A negative index copies every message held, index n the n + 1 newest (each followed by a
// carriage return, all but the last by a line feed); at most length - 1 characters and a NUL.
// Returns the number of characters copied, 0 when there is nothing or no buffer.
VKCLIENT_API int Fetch(Log log, int index, char* buffer, int length);

} // namespace legacylog
