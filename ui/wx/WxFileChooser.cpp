/*
 * Runs GTK's file chooser through wxFileDialog and lets code called from the loop read and answer
 * it while it is open. Run() blocks in ShowModal() with a 10 ms ticker that calls the loop's
 * RunDue(), and Answer() and Describe() work on the open dialog through dialog_. Answer() is made
 * to be called repeatedly: the first call puts the paths into the chooser, later ones wait until
 * its selection matches, and then it sends the accept response. Run() clears the shared state once
 * the dialog has closed.
 */
#include "WxFileChooser.h"

#include "Prompter.h"
#include "Template.h"
#include "UiLoop.h"

#include <wx/filedlg.h>
#include <wx/wx.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>

namespace vkui {

namespace {

namespace fs = std::filesystem;

// Keeps a value on one line and its end recognisable: a"b becomes "a\"b", and a line break becomes
// a backslash and an n.
std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out + "\"";
}

std::string cased(std::string s, int (*to)(int)) {
    // The character functions of the C library take no negative values, which a plain char above
    // 127 may be, hence the cast.
    for (char& c : s) c = char(to(static_cast<unsigned char>(c)));
    return s;
}

// An absolute path with its "." and ".." taken out (the way the chooser names files).
std::string absolute(const std::string& path) {
    // With an error code nothing is thrown; on failure the path is used as given. The clean-up
    // works on the text alone and follows no symbolic links: /a/./b/../c.txt gives /a/c.txt.
    std::error_code ec;
    const fs::path p = fs::absolute(fs::path(path), ec);
    return (ec ? fs::path(path) : p).lexically_normal().string();
}

bool hasWildcard(const std::string& name) {
    return name.find_first_of("*?") != std::string::npos;
}

// Strings handed over by GLib must go back through g_free, not delete.
struct GFreeString {
    void operator()(char* s) const { g_free(s); }
};
using GString = std::unique_ptr<char, GFreeString>;

// The chooser's selected files as the toolkit gives them.
std::vector<std::string> selectedFiles(GtkFileChooser* chooser) {
    // The caller owns both the list and its strings: each string is freed once copied, the list
    // nodes at the end. No selection is a null list and gives an empty result.
    std::vector<std::string> out;
    GSList* list = gtk_file_chooser_get_filenames(chooser);
    for (GSList* at = list; at; at = at->next) {
        out.push_back(static_cast<const char*>(at->data));
        g_free(at->data);
    }
    g_slist_free(list);
    return out;
}

// The chooser's list of files (the one tree view shown in it).
GtkWidget* fileList(GtkWidget* widget) {
    struct Search {
        GtkWidget* found = nullptr;
        // GTK takes a plain function as callback, so the search state travels through the data
        // pointer.
        static void visit(GtkWidget* w, void* data) {
            auto* s = static_cast<Search*>(data);
            // Unmapped widgets are passed over with all they contain, so a hidden tree view is not
            // taken for the list. Once one is found, the remaining calls return at once.
            if (s->found || !gtk_widget_get_mapped(w)) return;
            if (GTK_IS_TREE_VIEW(w))
                s->found = w;
            else if (GTK_IS_CONTAINER(w))
                gtk_container_forall(GTK_CONTAINER(w), &Search::visit, s);
        }
    } search;
    Search::visit(widget, &search);
    return search.found;
}

// Adds the rows of the chooser's list that show the paths to its selection; false when the list
// tells no file of its rows.
bool selectRows(GtkWidget* widget, const std::vector<std::string>& paths) {
    GtkWidget* list = fileList(widget);
    GtkTreeModel* model = list ? gtk_tree_view_get_model(GTK_TREE_VIEW(list)) : nullptr;
    if (!model) return false;
    // The model's layout belongs to GTK, so the column is found by its type, the first that holds
    // a GFile, rather than by a fixed number.
    int column = -1;
    for (int c = 0; c < gtk_tree_model_get_n_columns(model) && column < 0; ++c)
        if (g_type_is_a(gtk_tree_model_get_column_type(model, c), G_TYPE_FILE)) column = c;
    if (column < 0) return false;
    GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(list));
    const std::set<std::string> wanted(paths.begin(), paths.end());
    GtkTreeIter iter;
    for (bool more = gtk_tree_model_get_iter_first(model, &iter); more;
         more = gtk_tree_model_iter_next(model, &iter)) {
        GFile* file = nullptr;
        // This gives a new reference to the file, released below once its path is read; a row
        // without a file leaves it null.
        gtk_tree_model_get(model, &iter, column, &file, -1);
        if (!file) continue;
        const GString path(g_file_get_path(file));
        g_object_unref(file);
        // A file with no local path has a null path and is skipped. In a list of multiple
        // selection, selecting a row keeps those already selected.
        if (path && wanted.count(path.get())) gtk_tree_selection_select_iter(selection, &iter);
    }
    return true;
}

// Whether the filter lets every one of the paths show.
bool showsAll(GtkFileFilter* filter, const std::vector<std::string>& paths) {
    for (const std::string& p : paths) {
        const std::string name = fs::path(p).filename().string();
        GtkFileFilterInfo info{};
        // The flags tell the filter which fields are filled in; pattern rules look at the display
        // name.
        info.contains = GtkFileFilterFlags(GTK_FILE_FILTER_FILENAME | GTK_FILE_FILTER_DISPLAY_NAME);
        info.filename = p.c_str();
        info.display_name = name.c_str();
        if (!gtk_file_filter_filter(filter, &info)) return false;
    }
    return true;
}

// Chooses the first filter that shows the paths when the chosen one hides some, as a user
// picks "All files" to see a file.
void showPaths(GtkFileChooser* chooser, const std::vector<std::string>& paths) {
    GtkFileFilter* current = gtk_file_chooser_get_filter(chooser);
    // Without a filter nothing is hidden. If no filter shows all the paths, the loop below leaves
    // the current one in place.
    if (!current || showsAll(current, paths)) return;
    GSList* filters = gtk_file_chooser_list_filters(chooser);
    for (GSList* at = filters; at; at = at->next)
        if (showsAll(GTK_FILE_FILTER(at->data), paths)) {
            gtk_file_chooser_set_filter(chooser, GTK_FILE_FILTER(at->data));
            break;
        }
    // The filters belong to the chooser, so only the list nodes are freed.
    g_slist_free(filters);
}

// A timeout of the toolkit's loop, removed with its owner.
class Ticker {
public:
    // The callback must keep returning G_SOURCE_CONTINUE: otherwise GLib drops the source itself
    // and the destructor removes an id that is gone. A copy would remove the same id twice, so
    // copying is ruled out.
    Ticker(int (*fn)(void*), void* data) : id_(g_timeout_add(10, fn, data)) {}
    ~Ticker() { g_source_remove(id_); }
    Ticker(const Ticker&) = delete;
    Ticker& operator=(const Ticker&) = delete;

private:
    unsigned id_;
};

} // namespace

// A filter labelled Images with the patterns *.png and *.JPG gives
// "Images|*.png;*.PNG;*.JPG;*.jpg": a spelling already in the list is not added again. Several
// filters are joined with "|".
std::string WxFileChooser::Wildcard(const std::string& filter) {
    std::string out;
    for (const FileFilter& f : FileFilters(filter)) {
        std::vector<std::string> patterns;
        auto add = [&](const std::string& p) {
            if (std::find(patterns.begin(), patterns.end(), p) == patterns.end())
                patterns.push_back(p);
        };
        for (const std::string& p : f.patterns) {
            // Taken literally, "*.*" would hide names without a dot, such as Makefile.
            if (p == "*.*" || p == "*") {
                add("*");
                continue;
            }
            add(p);
            add(cased(p, ::tolower));
            add(cased(p, ::toupper));
        }
        std::string list;
        for (const std::string& p : patterns) list += (list.empty() ? "" : ";") + p;
        out += (out.empty() ? "" : "|") + f.label + "|" + list;
    }
    return out;
}

// Called by GLib every 10 ms or so while ShowModal() runs. Once the chooser is answered, no more
// of the loop's work is started from here while the dialog closes.
int WxFileChooser::tick(void* self) {
    auto* chooser = static_cast<WxFileChooser*>(self);
    if (!chooser->answered_ && chooser->loop_) chooser->loop_->RunDue();
    return G_SOURCE_CONTINUE;
}

// The dialog lives on this call's stack, so dialog_ is valid only until ShowModal() has returned
// and must be cleared before leaving. On cancel, spec is left as it was.
int WxFileChooser::Run(wxWindow* parent, FileDialogSpec& spec, UiLoop* loop) {
    if (dialog_) return IdCancel; // one chooser at a time
    const bool save = spec.save;
    // Saving names a single file, so a request for several is dropped.
    const bool multiple = spec.multiple && !save;
    // The initial folder and name; a name with wildcards only stands for the filter.
    std::string folder, name = spec.fileName;
    const size_t slash = name.find_last_of('/');
    if (slash != std::string::npos) {
        // For "/a.txt" the part before the slash is empty, so the root is named outright.
        // "docs/x.txt" gives the docs folder under the current one and the name x.txt.
        folder = absolute(slash == 0 ? "/" : name.substr(0, slash));
        name.erase(0, slash + 1);
    }
    if (hasWildcard(name)) name.clear();
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec))
        folder = fs::current_path(ec).string(); // not the recent files
    long style = save ? wxFD_SAVE : wxFD_OPEN;
    if (!save && spec.mustExist) style |= wxFD_FILE_MUST_EXIST;
    if (multiple) style |= wxFD_MULTIPLE;
    const std::string title = spec.title.empty() ? (save ? "Save As" : "Open") : spec.title;
    wxFileDialog dialog(parent ? wxGetTopLevelParent(parent) : nullptr, wxString::FromUTF8(title),
                        wxString::FromUTF8(folder), wxString::FromUTF8(name),
                        wxString::FromUTF8(Wildcard(spec.filter)), style);
    dialog_ = &dialog;
    loop_ = loop;
    answered_ = false;
    wanted_.clear();
    int answer;
    {
        // The inner block ends the ticker as soon as the dialog closes, before dialog_ and loop_
        // are cleared.
        const Ticker ticker(&WxFileChooser::tick, this);
        answer = dialog.ShowModal();
    }
    std::vector<std::string> paths;
    if (answer == wxID_OK) {
        wxArrayString chosen;
        // With wxFD_MULTIPLE the toolkit wants GetPaths(); GetPath() is for a single choice.
        if (multiple)
            dialog.GetPaths(chosen);
        else
            chosen.Add(dialog.GetPath());
        for (const wxString& p : chosen)
            if (!p.empty()) paths.push_back(p.utf8_string());
    }
    dialog_ = nullptr;
    loop_ = nullptr;
    wanted_.clear();
    // An accepted dialog that yields no usable path counts as cancelled, so front() below has an
    // element.
    if (paths.empty()) return IdCancel;
    if (save)
        for (std::string& p : paths) p = WithDefaultExtension(p, spec.defaultExt);
    spec.paths = std::move(paths);
    spec.fileName = spec.paths.front();
    return IdOk;
}

// True means the response was sent. False with an error means the answer was refused; false with
// error untouched means the chooser is not ready and the call is to be repeated.
bool WxFileChooser::Answer(const std::vector<std::string>& paths, bool ok, std::string& error) {
    if (!dialog_ || answered_) {
        error = "no file chooser";
        return false;
    }
    GtkWidget* widget = dialog_->GetHandle();
    if (!gtk_widget_get_mapped(widget)) return false; // not shown yet
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(widget);
    if (!ok) {
        // Set before the response goes out, so that neither a tick nor another answer acts on a
        // closing dialog.
        answered_ = true;
        gtk_dialog_response(GTK_DIALOG(widget), GTK_RESPONSE_CANCEL);
        return true;
    }
    const bool save = gtk_file_chooser_get_action(chooser) == GTK_FILE_CHOOSER_ACTION_SAVE;
    // Empty only until an answer's paths are accepted; later calls go on with the stored ones and
    // do not read the argument again.
    if (wanted_.empty()) {
        if (paths.empty() || (paths.size() > 1 && !gtk_file_chooser_get_select_multiple(chooser))) {
            error = paths.empty() ? "no path" : "the chooser takes one file";
            return false;
        }
        std::vector<std::string> wanted;
        // Brought to the form in which the chooser reports its files, as the two are compared as
        // text below.
        for (const std::string& p : paths) wanted.push_back(absolute(p));
        const std::string folder = fs::path(wanted.front()).parent_path().string();
        // The chooser shows one folder at a time, so files from two folders can't be selected
        // together.
        for (const std::string& p : wanted)
            if (fs::path(p).parent_path().string() != folder) {
                error = "the files are not in one folder";
                return false;
            }
        if (save) {
            if (!gtk_file_chooser_set_current_folder(chooser, folder.c_str())) {
                error = "no folder " + folder;
                return false;
            }
            // This takes a bare file name, so the folder is set apart from it first.
            gtk_file_chooser_set_current_name(chooser, fs::path(wanted.front()).filename().c_str());
        } else {
            // The first file takes the chooser to the folder; the others are added once it
            // shows that one (while the folder loads the chooser keeps one file to select).
            showPaths(chooser, wanted);
            gtk_file_chooser_unselect_all(chooser);
            if (!gtk_file_chooser_select_filename(chooser, wanted.front().c_str())) {
                error = "cannot select " + wanted.front();
                return false;
            }
        }
        wanted_ = std::move(wanted);
        // A single file needs no second step; with more, the rows are still to be added.
        othersSelected_ = wanted_.size() == 1;
    }
    std::vector<std::string> shown = selectedFiles(chooser);
    // Only when exactly the first file is reported has the folder loaded far enough for its rows
    // to be selected.
    if (!othersSelected_ && shown == std::vector<std::string>{wanted_.front()}) {
        // Selecting a file through the chooser moves its cursor there and drops the others:
        // the rows are added to the list's selection, as ctrl-clicks do.
        othersSelected_ = true;
        if (!selectRows(widget, wanted_)) {
            error = "cannot select several files in the chooser's list";
            return false;
        }
        // Read again, as the selection has just grown and is compared below.
        shown = selectedFiles(chooser);
    }
    // The chooser loads a folder in the background: confirm once it shows the choice.
    std::vector<std::string> wanted = wanted_;
    // The chooser promises no order, so both sides are sorted. It reports a file once, so a path
    // given twice must count once: a, b, a is compared as a, b.
    std::sort(shown.begin(), shown.end());
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    // Not an error: the folder may still be loading, and the next call compares again.
    if (shown != wanted) return false;
    answered_ = true;
    gtk_dialog_response(GTK_DIALOG(widget), GTK_RESPONSE_ACCEPT);
    return true;
}

// The description is gathered in a stream and stored only at the end, so text is unchanged when
// this returns false.
bool WxFileChooser::Describe(std::string& text) const {
    if (!dialog_) return false;
    GtkWidget* widget = dialog_->GetHandle();
    if (!gtk_widget_get_mapped(widget)) return false; // not shown yet
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(widget);
    std::ostringstream o;
    const char* title = gtk_window_get_title(GTK_WINDOW(widget));
    o << "chooser " << quoted(title ? title : "") << '\n';
    const bool save = gtk_file_chooser_get_action(chooser) == GTK_FILE_CHOOSER_ACTION_SAVE;
    o << "action " << (save ? "save" : "open")
      << (gtk_file_chooser_get_select_multiple(chooser) ? " multiple" : "") << '\n';
    // GTK may have no current folder to give; the null is then written as an empty name.
    const GString folder(gtk_file_chooser_get_current_folder(chooser));
    o << "folder " << quoted(folder ? folder.get() : "") << '\n';
    GtkFileFilter* selected = gtk_file_chooser_get_filter(chooser);
    GSList* filters = gtk_file_chooser_list_filters(chooser);
    for (GSList* at = filters; at; at = at->next) {
        GtkFileFilter* filter = GTK_FILE_FILTER(at->data);
        const char* label = gtk_file_filter_get_name(filter);
        // The patterns: the filter as the toolkit writes it, "(name, [(0, pattern), ...])".
        std::string patterns;
        GVariant* v = gtk_file_filter_to_gvariant(filter);
        // The variant comes with a floating reference; sinking it makes it ours, so the unref
        // below frees it.
        g_variant_ref_sink(v);
        GVariantIter* rules = nullptr;
        const char* ignored = nullptr;
        // The "&s" strings point into the variant, so it must stay alive until the rules have been
        // read and copied.
        g_variant_get(v, "(&sa(us))", &ignored, &rules);
        guint32 kind = 0;
        const char* rule = nullptr;
        // Rules of another kind, such as MIME types, are left out of the patterns.
        while (g_variant_iter_loop(rules, "(u&s)", &kind, &rule))
            if (kind == 0) patterns += (patterns.empty() ? "" : ";") + std::string(rule);
        g_variant_iter_free(rules);
        g_variant_unref(v);
        o << "filter " << quoted(label ? label : "") << ' ' << quoted(patterns)
          << (filter == selected ? " selected" : "") << '\n';
    }
    g_slist_free(filters);
    // GTK gives a typed name only for a chooser that saves.
    if (save) {
        const GString name(gtk_file_chooser_get_current_name(chooser));
        o << "name " << quoted(name ? name.get() : "") << '\n';
    }
    for (const std::string& f : selectedFiles(chooser)) o << "file " << quoted(f) << '\n';
    // Where the list of files is on the screen, for real input.
    if (GtkWidget* list = fileList(widget)) {
        int x = 0, y = 0, ox = 0, oy = 0;
        // The list's offset in the dialog plus the dialog's origin gives its place on the screen:
        // an offset of 200, 80 in a window at 100, 50 gives 300, 130.
        gtk_widget_translate_coordinates(list, widget, 0, 0, &x, &y);
        gdk_window_get_origin(gtk_widget_get_window(widget), &ox, &oy);
        GtkAllocation a{};
        gtk_widget_get_allocation(list, &a);
        GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(list));
        // With a null parent this counts the top-level rows; a list that has no model yet counts
        // as 0.
        o << "list " << ox + x << ' ' << oy + y << ' ' << a.width << ' ' << a.height << " rows "
          << (model ? gtk_tree_model_iter_n_children(model, nullptr) : 0) << '\n';
    }
    o << "end\n";
    text = o.str();
    return true;
}

} // namespace vkui
