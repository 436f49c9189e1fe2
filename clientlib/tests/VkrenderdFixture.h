// A vkrenderd process for one test, with its journal in a folder of its own, and vkcall.
#pragma once

#include "BackgroundProcess.h"
#include "ProcessRunner.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using vktest::BackgroundProcess;
using vktest::RunProcess;

// mkdtemp fills in the six X in place, so the template has to be a writable array. The result is
// copied into the returned string before dir goes out of scope.
std::string tempDir() {
    char dir[] = "/tmp/vktcp-XXXXXX";
    return mkdtemp(dir) ? dir : "/tmp";
}

// Members are built in declaration order: dir, then journal inside it, then the process whose
// arguments name that journal. Moving a member would break this.
struct Server {
    explicit Server(std::vector<std::string> extra = {}, int n = 1)
        : dir(tempDir()), journal(dir + "/journal.jsonl"), process([&] {
              std::vector<std::string> argv = {vktest::BinDir() + "/vkrenderd", "--tcp",
                                               std::to_string(n), "--journal", journal};
              argv.insert(argv.end(), extra.begin(), extra.end());
              return argv;
          }()) {
        ready = process.WaitForOutput("listening");
    }
    ~Server() {
        // Stopping comes first, so the process is no longer writing its journal while the folder
        // is removed.
        process.Stop();
        RunProcess({"rm", "-rf", dir});
    }
    std::vector<std::string> Lines() {
        std::ifstream in(journal);
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) lines.push_back(vktest::WithoutJournalStamps(l));
        return lines;
    }
    std::string dir, journal;
    BackgroundProcess process;
    bool ready = false;
};

// The default VANECOM ends in $1, which matches the default n = 1 of Server.
vktest::ProcessResult vkcall(const std::vector<std::string>& args,
                             const std::string& vanecom = "TCP@127.0.0.1$1") {
    std::vector<std::string> argv = {vktest::BinDir() + "/vkcall"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv, {{"VANECOM", vanecom}});
}

} // namespace
