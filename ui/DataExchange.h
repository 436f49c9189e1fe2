// Dialog data exchange: one DoDataExchange binds controls to variables in both directions.
#pragma once

#include <string>

namespace vkui {

class Dialog;

class DataExchange {
public:
    DataExchange(Dialog& dialog, bool save) : dialog_(dialog), save_(save) {}
    bool Saving() const { return save_; }
    bool Failed() const { return failed_; }

    void Check(int id, int& state);
    void Check(int id, bool& on);
    // The radio group that starts at firstId: index of the checked one (-1 none).
    void Radio(int firstId, int& index);
    void Text(int id, std::string& value);
    void Text(int id, int& value);
    void Text(int id, double& value);
    // Selected index of a combo box or list box.
    void Index(int id, int& index);
    // After a Text of an int: the value must lie in [min, max]; else a message and failure.
    void MinMax(int value, int min, int max);

private:
    void fail(const std::string& message);

    Dialog& dialog_;
    bool save_;
    bool failed_ = false;
    int lastId_ = 0;
};

} // namespace vkui
