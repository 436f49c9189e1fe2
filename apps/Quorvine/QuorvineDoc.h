// A document: the ordered sources of one scene and the unit its coordinates are read in, with
// the path, title and modified state a document window shows.
#pragma once

#include "SourceListFile.h"

#include <string>
#include <vector>

namespace quorvine {

class CQuorvineDoc {
public:
    CQuorvineDoc() = default;
    CQuorvineDoc(const CQuorvineDoc&) = delete;
    CQuorvineDoc& operator=(const CQuorvineDoc&) = delete;

    bool AddSource(const SourceRecord& record, int& id);
    bool ReplaceSource(int id, const SourceRecord& record);
    bool GetSource(int id, SourceRecord& record) const;
    bool DeleteSource(int id);
    void RenumberSources();

    const std::vector<SourceRecord>& Sources() const { return sources_; }
    int Units() const { return units_; }
    void SetUnits(int units) { units_ = units; }
    // Stores a label the view made, without marking the document modified.
    void StoreLabel(int id, const std::string& label);

    // Reads or writes the ".spr" file; false with error set.
    bool Load(const std::string& path, std::string& error);
    bool Save(const std::string& path, std::string& error);

    bool IsModified() const { return modified_; }
    void SetModifiedFlag(bool modified = true) { modified_ = modified; }
    const std::string& PathName() const { return path_; }
    void SetPathName(const std::string& path) { path_ = path; }
    const std::string& Title() const { return title_; }
    void SetTitle(const std::string& title) { title_ = title; }

    // Records looked at by lookups by id so far (the cost of showing the rows).
    size_t LookupSteps() const { return lookupSteps_; }

private:
    SourceRecord* find(int id);
    mutable size_t lookupSteps_ = 0;
    std::vector<SourceRecord> sources_;
    int units_ = UnitInches;
    bool modified_ = false;
    std::string path_, title_;
};

} // namespace quorvine
