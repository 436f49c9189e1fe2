// mlengine: builds the attribute engine on the connection VANECOM chooses, applies attribute
// text lines (or files of them), runs the engine for a while and prints attributes.
#include "MLEngine.h"
#include "AttributeDictionary.h"
#include "AttributeValue.h"
#include "CritSecLock.h"
#include "MessageMeter.h"

#include <QsaVaneSelectInterface.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <pthread.h>
#include <sstream>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

void usage() {
    std::fprintf(stderr, "usage: mlengine run [--for SECONDS] [--get OBJECT NAME]... LINE|FILE...\n"
                         "  LINE   an attribute text line, e.g. \"NumSources 0 0 4\"\n"
                         "  FILE   a file of such lines\n");
}

struct Get {
    int object;
    std::string name;
};

// Compares without regard to case, so "A.MLD" ends with ".mld". The length test comes first
// because the subtraction would wrap round for a string shorter than the tail.
bool endsWith(const std::string& s, const char* tail) {
    const size_t n = std::strlen(tail);
    return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

// True for regular files only; a directory or a name that does not exist makes main treat the
// argument as an attribute line.
bool isFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// SIGINT and SIGTERM, blocked in every thread made after this, are taken by a thread of
// its own that asks the run to stop.
class StopSignals {
public:
    // SIGUSR1 joins the set as a private wake-up, with which the destructor ends the waiting
    // thread when no stop has come.
    StopSignals() {
        sigemptyset(&set_);
        for (int sig : {SIGINT, SIGTERM, SIGUSR1}) sigaddset(&set_, sig);
        // Must come before the thread is made: threads inherit the mask, and sigwait needs its
        // signals blocked, or their default action would end the process.
        pthread_sigmask(SIG_BLOCK, &set_, nullptr);
        waiter_ = std::thread([this] {
            int sig = 0;
            if (sigwait(&set_, &sig) == 0 && sig != SIGUSR1) stop_ = true;
        });
    }
    ~StopSignals() {
        // Without a stop the waiter still sits in sigwait and the join would hang, so it is woken
        // first. The lambda leaves stop_ false for SIGUSR1, so this does not count as a request.
        if (!stop_) pthread_kill(waiter_.native_handle(), SIGUSR1);
        waiter_.join();
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    bool Requested() const { return stop_.load(); }

private:
    sigset_t set_{};
    // Written by the waiter thread and read by the thread that runs the engine, hence atomic.
    std::atomic<bool> stop_{false};
    std::thread waiter_;
};

// Messages to stderr; a stop asked for by a signal ends a load at its next line.
class StopMeter : public MessageMeter {
public:
    explicit StopMeter(const StopSignals& stop) : MessageMeter(stderr), stop_(stop) {}
    bool StopRequested() override { return stop_.Requested(); }

private:
    // Held by reference: the StopSignals object has to outlive the meter and the Runner that
    // contains it.
    const StopSignals& stop_;
};

// Feeds lines and files to one engine and prints attributes back. It owns the meter but only
// refers to the engine, so it must be destroyed before the engine; main declares it after the
// engine for that order.
class Runner {
public:
    Runner(MLEngine& engine, const StopSignals& stop) : engine_(engine), meter_(stop) {}

    // Applies one line; false, with the engine's message on stderr, when it fails.
    bool Apply(const std::string& line, const std::string& where) {
        AttributeValue record(-1, -1);
        if (!record.Parse(line.c_str(), &meter_)) {
            std::fprintf(stderr, "%sParse error: \"%s\".\n", where.c_str(), line.c_str());
            return false;
        }
        if (record.attribute == -1) return true; // a comment
        // Held until return, so that the failure text or timer period read below is fetched under
        // the same lock as the apply itself.
        CritSecLock guard(engine_.GetLock());
        const bool ok = engine_.ApplyValue(record);
        // Attribute 136 has its own report: the timer period on success, and the engine's start
        // failure text instead of the general message when it fails.
        if (record.attribute == 136) {
            if (!ok) {
                char text[256] = {};
                engine_.StartFailureText(text, int(sizeof text));
                std::fprintf(stderr, "%s%s\n", where.c_str(), text);
                return false;
            }
            std::printf("period %d ms\n", engine_.TimerPeriod());
            // Flushed at once, so a program reading through a pipe sees the period while the run
            // is still going on.
            std::fflush(stdout);
            return true;
        }
        if (!ok) {
            std::fprintf(stderr, "%sFailed to Set: \"%s\".\n", where.c_str(), line.c_str());
            return false;
        }
        return true;
    }

    bool Load(const std::string& path) { return engine_.LoadData(path.c_str(), &meter_); }

    // Stops at the first line that fails; the lines before it stay applied. Messages carry the
    // path and a line number from 1, such as "setup.txt:3: ".
    bool ApplyFile(const std::string& path) {
        std::ifstream in(path);
        if (!in) {
            std::fprintf(stderr, "%s:  unable to open file\n", path.c_str());
            return false;
        }
        std::string line;
        for (int n = 1; std::getline(in, line); ++n) {
            // Gives false without a message; main sees the same request afterwards and prints that
            // it was stopped.
            if (meter_.StopRequested()) return false;
            // getline leaves the carriage return of a CR LF ending on the line; it is removed
            // before the blank test, which looks only for spaces and tabs.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.find_first_not_of(" \t") == std::string::npos) continue;
            if (!Apply(line, path + ":" + std::to_string(n) + ": ")) return false;
        }
        return true;
    }

    bool Print(const Get& g) {
        const int id = AttributeIdFromName(g.name.c_str());
        CritSecLock guard(engine_.GetLock());
        AttributeValue record(id, g.object);
        // The id is tested first, so an unknown name never reaches the engine and gets the same
        // message as a failed read.
        if (id < 0 || !engine_.ReadAttribute(id, g.object, record)) {
            std::fprintf(stderr, "cannot read %s of object %d\n", g.name.c_str(), g.object);
            return false;
        }
        std::ostringstream out;
        record.Write(out);
        std::printf("%s\n", out.str().c_str());
        return true;
    }

private:
    MLEngine& engine_;
    StopMeter meter_;
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "run") != 0) {
        usage();
        return 2;
    }
    double seconds = 0;
    std::vector<Get> gets;
    std::vector<std::string> items;
    std::string save;
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        // An option that lacks its values fails this test and its siblings, then falls to the "--"
        // branch, which prints the usage and exits with 2.
        if (a == "--for" && i + 1 < argc) {
            char* end = nullptr;
            seconds = std::strtod(argv[++i], &end);
            // The whole text must be a number: "2.5s" leaves end at the "s" and is refused.
            if (!end || *end || seconds < 0) {
                usage();
                return 2;
            }
        } else if (a == "--get" && i + 2 < argc) {
            gets.push_back({std::atoi(argv[i + 1]), argv[i + 2]});
            i += 2;
        } else if (a == "--save" && i + 1 < argc) {
            save = argv[++i];
        } else if (a.rfind("--", 0) == 0) {
            usage();
            return 2;
        } else {
            items.push_back(a);
        }
    }

    StopSignals stop; // first: every thread made later leaves the signals to it
    QsaVaneSelectInterface connection;
    QsaVaneUni* server = connection.Ptr();
    if (!server) {
        std::fprintf(stderr, "mlengine: no connection (VANECOM)\n");
        return 1;
    }
    // The inner block makes the engine and runner go away before the connection and the signal
    // thread declared above, both of which they use.
    int code = 0;
    {
        MLEngine engine(server);
        Runner runner(engine, stop);
        for (const std::string& item : items) {
            if (stop.Requested()) break;
            // Three ways in: text that names no regular file is applied as a line, .mld and .seq
            // files go to the engine's own loader, and other files are read line by line.
            bool ok = !isFile(item)                                      ? runner.Apply(item, "")
                      : endsWith(item, ".mld") || endsWith(item, ".seq") ? runner.Load(item)
                                                                         : runner.ApplyFile(item);
            if (!ok) {
                code = 1;
                break;
            }
        }
        // The time starts after the items have been applied and is capped at 1e7 seconds, about
        // 115 days. With the default of 0 the wait below ends at once.
        const auto until = std::chrono::steady_clock::now() +
                           std::chrono::duration<double>(std::min(seconds, 1e7));
        // Sleeps in 20 ms steps so that a stop request is noticed soon, even in a long run.
        while (code == 0 && !stop.Requested() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // A stop sets the exit code to 1, which also skips the prints and the save below.
        if (stop.Requested()) {
            std::fprintf(stderr, "mlengine: stopped\n");
            code = 1;
        }
        // Tested once, on entry: a failed print sets the exit code, but the remaining prints, the
        // save and the tick count still go ahead.
        if (code == 0) {
            for (const Get& g : gets)
                if (!runner.Print(g)) code = 1;
            if (!save.empty() && !engine.SaveData(save.c_str())) {
                std::fprintf(stderr, "mlengine: cannot save %s\n", save.c_str());
                code = 1;
            }
            std::printf("ticks %llu\n", static_cast<unsigned long long>(engine.TickCount()));
        }
    }
    return code;
}
