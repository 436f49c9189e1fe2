/*
 * Moves values between a dialog's controls and the caller's variables, in the direction fixed by
 * save_: into the variables when saving, into the controls otherwise. Each binding method handles
 * one control or radio group and names its control by id through the Dialog. The first bad entry
 * shows a message and sets failed_, which the caller reads once the pass is over.
 */
#include "DataExchange.h"

#include "Dialog.h"
#include "Prompter.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

namespace vkui {

void DataExchange::Check(int id, int& state) {
    lastId_ = id;
    if (save_)
        state = dialog_.IsChecked(id);
    else
        dialog_.CheckButton(id, state);
}

void DataExchange::Check(int id, bool& on) {
    int state = on ? 1 : 0;
    Check(id, state);
    // When saving, only state 1 counts as on, so a three-state box in state 2 reads as false.
    on = state == 1;
}

void DataExchange::Radio(int firstId, int& index) {
    lastId_ = firstId;
    const auto& controls = dialog_.Controls();
    size_t start = 0;
    while (start < controls.size() && controls[start]->Id() != firstId) ++start;
    int n = 0;
    if (save_) index = -1;
    for (size_t i = start; i < controls.size() && controls[i]->GetKind() == Kind::Radio; ++i, ++n) {
        // The first radio may carry GroupStart itself, so only a later one ends the group.
        if (n > 0 && (controls[i]->StyleBits() & GroupStart)) break;
        if (save_) {
            if (controls[i]->Check() == 1) index = n;
        } else {
            controls[i]->SetCheck(n == index ? 1 : 0);
        }
    }
}

void DataExchange::Text(int id, std::string& value) {
    lastId_ = id;
    if (save_)
        value = dialog_.ItemText(id);
    else
        dialog_.SetItemText(id, value);
}

void DataExchange::Text(int id, int& value) {
    lastId_ = id;
    if (!save_) {
        dialog_.SetItemText(id, std::to_string(value));
        return;
    }
    const std::string text = dialog_.ItemText(id);
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    while (end && (*end == ' ')) ++end;
    // Trailing spaces pass, so "12 " gives 12, while "12a" or a number outside int fails and
    // leaves value as it was.
    if (text.empty() || !end || *end || v < INT_MIN || v > INT_MAX) {
        fail("Please enter an integer.");
        return;
    }
    value = int(v);
}

void DataExchange::Text(int id, double& value) {
    lastId_ = id;
    if (!save_) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%g", value);
        dialog_.SetItemText(id, buf);
        return;
    }
    const std::string text = dialog_.ItemText(id);
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (text.empty() || !end || *end) {
        fail("Please enter a number.");
        return;
    }
    value = v;
}

void DataExchange::Index(int id, int& index) {
    lastId_ = id;
    Control* c = dialog_.Item(id);
    if (!c) return;
    if (save_)
        index = c->Selection();
    else
        c->SetSelection(index);
}

void DataExchange::MinMax(int value, int min, int max) {
    // After a failed Text the value is stale, so its range is not judged.
    if (!save_ || failed_) return;
    if (value < min || value > max) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "Please enter an integer between %d and %d.", min, max);
        fail(buf);
    }
}

void DataExchange::fail(const std::string& message) {
    // One pass shows at most one message, but the bindings after a failure still run and may store
    // their values.
    if (failed_) return;
    failed_ = true;
    MessageBox(&dialog_, message, dialog_.Caption(), BoxOk);
}

} // namespace vkui
