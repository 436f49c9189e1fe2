// One connection operation by name, with its arguments as words: the engine of `vkcall`.
#pragma once

#include "QsaVaneUni.h"

#include <map>
#include <string>
#include <vector>

class VkCallSession {
public:
    explicit VkCallSession(QsaVaneUni& connection) : connection_(connection) {}
    ~VkCallSession();

    // Runs one operation. On success fills `lines` (the result first, then each value read)
    // and returns true; on a usage error sets `error` and returns false.
    bool Run(const std::vector<std::string>& words, std::vector<std::string>& lines,
             std::string& error);

    // Names of every operation known, with its argument form.
    static std::vector<std::string> Usage();

    struct Op;

    // Waves opened in this session, by the number printed for them.
    std::map<int, QsaWaveHandle*> waves_;

private:
    QsaVaneUni& connection_;
    friend class VkCallArgs;
};
