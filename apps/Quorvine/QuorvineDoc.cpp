/*
 * Keeps the ordered sources of a scene and finds them by id. After RenumberSources an id equals
 * its position, which gives find its short way; otherwise it searches the list. GetSource hands
 * out a copy, so a change has to come back through ReplaceSource. AddSource and DeleteSource mark
 * the document modified, ReplaceSource does not, and a successful Load or Save clears the mark.
 */
#include "QuorvineDoc.h"

#include <algorithm>

namespace quorvine {

SourceRecord* CQuorvineDoc::find(int id) {
    // While a view shows the document its ids are the row numbers.
    if (id >= 0 && size_t(id) < sources_.size() && sources_[size_t(id)].id == id) {
        ++lookupSteps_;
        return &sources_[size_t(id)];
    }
    lookupSteps_ += sources_.size();
    auto at = std::find_if(sources_.begin(), sources_.end(),
                           [id](const SourceRecord& r) { return r.id == id; });
    return at == sources_.end() ? nullptr : &*at;
}

bool CQuorvineDoc::AddSource(const SourceRecord& record, int& id) {
    // Takes the lowest free id, so 0 and 2 in use give 1, while the record itself goes to the end.
    id = 0;
    while (find(id)) ++id;
    sources_.push_back(record);
    sources_.back().id = id;
    modified_ = true;
    return true;
}

bool CQuorvineDoc::ReplaceSource(int id, const SourceRecord& record) {
    SourceRecord* r = find(id);
    if (!r) return false;
    *r = record;
    return true;
}

bool CQuorvineDoc::GetSource(int id, SourceRecord& record) const {
    // The cast lets a const call use find, which itself changes only the mutable lookupSteps_.
    SourceRecord* r = const_cast<CQuorvineDoc*>(this)->find(id);
    if (!r) return false;
    record = *r;
    return true;
}

bool CQuorvineDoc::DeleteSource(int id) {
    auto at = std::find_if(sources_.begin(), sources_.end(),
                           [id](const SourceRecord& r) { return r.id == id; });
    if (at == sources_.end()) return false;
    sources_.erase(at);
    modified_ = true;
    return true;
}

void CQuorvineDoc::RenumberSources() {
    for (size_t i = 0; i < sources_.size(); ++i) sources_[i].id = int(i);
}

void CQuorvineDoc::StoreLabel(int id, const std::string& label) {
    if (SourceRecord* r = find(id)) r->label = label;
}

bool CQuorvineDoc::Load(const std::string& path, std::string& error) {
    // Reading into a local list leaves the document as it was on failure.
    SourceList list;
    if (!SourceListFile::Load(path, list, error)) return false;
    sources_ = std::move(list.sources);
    units_ = list.units;
    modified_ = false;
    return true;
}

bool CQuorvineDoc::Save(const std::string& path, std::string& error) {
    SourceList list{units_, sources_};
    if (!SourceListFile::Save(path, list, error)) return false;
    modified_ = false;
    return true;
}

} // namespace quorvine
