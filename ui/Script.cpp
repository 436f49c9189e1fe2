/*
 * Reads a text of UI actions into a list and plays them against the live windows. ParseScript
 * checks each line against the verb table; Step takes the next action and hands it to run, which
 * passes the file chooser verbs on to runChooser. Both return true when an action is over, failed
 * or not, and false when it must be tried again. Waiting verbs share deadline_ and resumeAt_, so
 * they poll across calls of Step instead of blocking the loop. The dump functions write the
 * model's state as text, which goes to out_, while failures go to err_.
 */
#include "Script.h"

#include "Backend.h"
#include "Dialog.h"
#include "MdiFrame.h"
#include "PopupMenu.h"
#include "Prompter.h"
#include "UiLoop.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>

namespace vkui {

namespace {

// minArgs is a lower bound, checked after the words of a line have been joined into arguments;
// extra arguments are not refused.
struct VerbRule {
    int minArgs;
    bool restIsText; // the last argument takes the rest of the line
};

// The table is built on the first call and shared from then on. A verb added here needs its own
// branch in run or runChooser: what run does not recognise earlier has its first argument read as
// an id, and a verb without arguments has none.
const std::map<std::string, VerbRule>& verbs() {
    static const std::map<std::string, VerbRule> table = {
        {"click", {1, false}},        {"type", {1, true}},          {"select", {2, false}},
        {"rclick", {2, false}},       {"key", {1, false}},          {"menu", {1, false}},
        {"sys", {1, false}},          {"wait", {1, false}},         {"wait-for", {2, false}},
        {"answer-box", {1, false}},   {"dump", {0, false}},         {"shot", {1, true}},
        {"close", {0, false}},        {"popup", {1, false}},        {"dump-menu", {0, false}},
        {"dump-shown", {1, false}},   {"wait-sel", {2, false}},     {"wait-window", {1, true}},
        {"select-rows", {1, false}},  {"dump-widget", {1, false}},  {"wait-shown", {2, false}},
        {"tool", {1, false}},         {"highlight", {1, false}},    {"expand", {2, false}},
        {"collapse", {2, false}},     {"choose", {1, true}},        {"choose-cancel", {0, false}},
        {"dump-chooser", {0, false}}, {"wait-chooser", {1, true}},  {"dump-popup", {0, false}},
        {"popup-choose", {1, false}}, {"popup-cancel", {0, false}}, {"wait-popup", {1, true}},
        {"wait-menu", {1, true}},     {"dump-docs", {0, false}},    {"activate", {1, false}},
        {"wait-doc", {1, false}},     {"wait-docs", {1, false}},    {"spin", {2, false}},
        {"dump-layout", {0, false}},
    };
    return table;
}

bool toInt(const std::string& s, int& v) {
    char* end = nullptr;
    // Base 0 takes the C prefixes, so "0x10" is 16 and "010" is 8. On failure v keeps its value,
    // which lets callers set a default first and ignore the result.
    long x = std::strtol(s.c_str(), &end, 0);
    if (s.empty() || *end) return false;
    v = int(x);
    return true;
}

// Line breaks, quotes and backslashes are escaped so that a value stays on one line of a dump.
// Patterns matched against a dump therefore meet the escaped form of a text.
std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out + "\"";
}

// Makes labels comparable however they are written: "&Yes" and "yes" both become "yes". The cast
// is needed because tolower is undefined for negative char values.
std::string plainLabel(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != '&') out += char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The text (a regular expression) found in the text; a pattern that is no regular expression
// is looked for as it stands.
bool matchesText(const std::string& text, const std::string& pattern) {
    try {
        // The search is inside the try as well, so an expression that compiles but is too complex
        // to run also falls back to the plain search.
        return std::regex_search(text, std::regex(pattern));
    } catch (const std::regex_error&) {
        return text.find(pattern) != std::string::npos;
    }
}

// The text (a regular expression) found in the control's text or in one of its rows, whose
// cells are joined by ';'.
bool matches(const Control& c, const std::string& pattern) {
    std::regex re;
    try {
        re = std::regex(pattern);
    } catch (const std::regex_error&) {
        // The plain search covers the control's own text but not its rows; those are reached by a
        // valid expression.
        return c.Text().find(pattern) != std::string::npos;
    }
    if (std::regex_search(c.Text(), re)) return true;
    for (const Item& item : c.Items()) {
        // An item "a" with the cells "b" and "c" is searched as "a;b;c", so one pattern can span
        // several columns.
        std::string row = item.text;
        for (const std::string& cell : item.cells) row += ";" + cell;
        if (std::regex_search(row, re)) return true;
    }
    return false;
}

// The window that holds control id: the active window, else one of its shown pages, else the
// active document window of a multi-document frame (or one of its pages).
Dialog* owner(UiLoop& loop, Dialog* w, int id) {
    if (w->Item(id)) return w;
    for (Dialog* d : loop.Windows())
        if (d->IsChild() && !d->IsMdiChild() && d->Parent() == w && d->Visible() && d->Item(id))
            return d;
    // Documents were skipped in the page search and are reached here through ActiveChild, so when
    // several documents hold the same control id the active one answers. The recursion also looks
    // at that document's own pages.
    if (auto* frame = dynamic_cast<MdiFrame*>(w); frame && frame->ActiveChild())
        return owner(loop, frame->ActiveChild(), id);
    return nullptr;
}

// The documents of a frame as the model holds them, in the words of Backend::ShownDocuments.
std::string modelDocuments(const MdiFrame& frame) {
    std::string out;
    for (size_t i = 0; i < frame.Children().size(); ++i) {
        const Dialog* child = frame.Children()[i];
        // Documents A and B with B active give the lines doc 0 "A", doc 1 "B" shown and active
        // "B".
        out += "doc " + std::to_string(i) + " " + quoted(child->Caption()) +
               (child == frame.ActiveChild() ? " shown" : "") + "\n";
    }
    if (frame.ActiveChild()) out += "active " + quoted(frame.ActiveChild()->Caption()) + "\n";
    return out;
}

} // namespace

// Handles one line at a time and stops at the first bad one; the actions read before it stay in
// the caller's list, so the result must be checked before they are used.
bool ParseScript(const std::string& text, std::vector<ScriptAction>& actions, std::string& error) {
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Blank and comment lines are counted too, so the number in a message is the line of the
        // script text.
        ++number;
        // A script with CR LF line ends would otherwise carry the CR into its last argument.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        std::istringstream words(line.substr(start));
        ScriptAction a;
        a.line = number;
        words >> a.verb;
        auto rule = verbs().find(a.verb);
        if (rule == verbs().end()) {
            error = "line " + std::to_string(number) + ": unknown action " + a.verb;
            return false;
        }
        std::string w;
        if (rule->second.restIsText) {
            // The first minArgs-1 words, then the rest of the line as one text.
            for (int i = 0; i + 1 < rule->second.minArgs && words >> w; ++i) a.args.push_back(w);
            std::string rest;
            std::getline(words, rest);
            // One blank is the separator; further blanks belong to the text.
            if (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
            // The id is split off here, so "type 12 hello world" gives "12" and "hello world".
            // "type 12" gives an empty text as its second argument, and a line without an id is
            // left with no arguments and fails the count below.
            if (a.verb == "type") {
                std::string id;
                std::istringstream r(rest);
                r >> id;
                std::string text;
                std::getline(r, text);
                if (!text.empty() && text.front() == ' ') text.erase(0, 1);
                a.args = {id, text};
                if (id.empty()) a.args.clear();
            } else if (!rest.empty()) {
                a.args.push_back(rest);
            }
        } else {
            while (words >> w) a.args.push_back(w);
            // wait-docs takes the text as everything before an optional number
            if (a.verb == "wait-docs" && a.args.size() > 1) {
                int ms;
                // "wait-docs doc A 500" becomes the text "doc A" and the time 500. A last word
                // that is a number is taken for the time, even when it was meant as part of the
                // text, and runs of blanks between words shrink to one.
                const bool hasMs = toInt(a.args.back(), ms);
                std::string joined;
                for (size_t i = 0; i < a.args.size() - (hasMs ? 1 : 0); ++i)
                    joined += (i > 0 ? " " : "") + a.args[i];
                std::vector<std::string> args = {joined};
                if (hasMs) args.push_back(a.args.back());
                a.args = args;
            }
            // wait-for takes the text as everything between the id and an optional number
            if ((a.verb == "wait-for" || a.verb == "wait-shown") && a.args.size() > 2) {
                int ms;
                std::string last = a.args.back();
                // "wait-for 5 Ready now 2000" becomes "5", "Ready now" and "2000". With just two
                // arguments this block is skipped, so "wait-for 5 100" waits for the text 100 with
                // the default time.
                bool hasMs = toInt(last, ms);
                std::string joined;
                for (size_t i = 1; i < a.args.size() - (hasMs ? 1 : 0); ++i)
                    joined += (i > 1 ? " " : "") + a.args[i];
                std::vector<std::string> args = {a.args[0], joined};
                if (hasMs) args.push_back(last);
                a.args = args;
            }
        }
        if (int(a.args.size()) < rule->second.minArgs) {
            error = "line " + std::to_string(number) + ": " + a.verb + " needs " +
                    std::to_string(rule->second.minArgs) + " argument(s)";
            return false;
        }
        actions.push_back(std::move(a));
    }
    return true;
}

// Writes a block from "window" to "end" out of the model, without asking the backend what is on
// screen. Pages and documents are nested as blocks of their own before the outer "end", so a
// reader has to match the pairs.
std::string DumpWindow(const Dialog& d) {
    std::ostringstream o;
    o << "window " << d.Template().id << ' ' << quoted(d.Caption()) << '\n';
    for (const auto& c : d.Controls()) {
        o << c->Id() << ' ' << KindName(c->GetKind()) << ' ' << quoted(c->Text());
        switch (c->GetKind()) {
        case Kind::CheckBox:
        case Kind::Radio:
            o << " check=" << c->Check();
            break;
        case Kind::Combo:
        case Kind::ListBox:
        case Kind::Tab:
        case Kind::Tree:
        case Kind::ListView:
            o << " sel=" << c->Selection() << " items=" << c->Count();
            if (c->GetKind() == Kind::ListBox) o << " top=" << c->TopIndex();
            if (c->DroppedDown()) o << " dropped";
            break;
        case Kind::Trackbar:
        case Kind::UpDown:
        case Kind::Progress:
            o << " pos=" << c->Pos() << " range=" << c->Min() << ".." << c->Max();
            break;
        default:
            break;
        }
        if (!c->Enabled()) o << " disabled";
        if (!c->Visible()) o << " hidden";
        o << '\n';
        // Rows follow their control as id.index, for example 12.0 and 12.1. They are written for
        // whatever kind of control has items, not just the kinds that printed a count above.
        for (int i = 0; i < c->Count(); ++i) {
            const Item& item = c->Items()[i];
            o << c->Id() << '.' << i << ' ' << quoted(item.text);
            for (const std::string& cell : item.cells) o << ' ' << quoted(cell);
            // A negative check prints nothing, so a row with check=0 differs from one that has no
            // check state.
            if (item.check >= 0) o << " check=" << item.check;
            if (item.highlighted) o << " highlighted";
            o << '\n';
        }
    }
    if (!d.IsMdiChild()) o << DumpMenu(d.Menu()); // a document's menu shows in its frame
    // Pages shown inside the window follow it, then the documents of a multi-document frame.
    if (d.Loop())
        for (const Dialog* page : d.Loop()->Windows())
            if (page->IsChild() && !page->IsMdiChild() && page->Parent() == &d && page->Visible())
                o << "page " << quoted(page->Caption()) << '\n' << DumpWindow(*page);
    // Each document is dumped, active or not, so the dump also tells the state of those behind the
    // active one.
    if (const auto* frame = dynamic_cast<const MdiFrame*>(&d))
        for (size_t i = 0; i < frame->Children().size(); ++i) {
            const Dialog* child = frame->Children()[i];
            o << "document " << i << ' ' << quoted(child->Caption())
              << (child == frame->ActiveChild() ? " active" : "") << '\n'
              << DumpWindow(*child);
        }
    o << "end\n";
    return o.str();
}

// Flattens the rows to one line each, using the depth for the indent: depth 1 has none and depth 3
// has (3 - 1) * 2 = 4 blanks. The result serves both for printing and as the text that menu waits
// search.
std::string DumpMenu(const std::vector<MenuSpec>& menu) {
    std::ostringstream o;
    for (size_t row = 0; row < menu.size(); ++row) {
        const MenuSpec& m = menu[row];
        // A drop-down's heading leaves the loop early. Rows of depth 0 that have an id go on, and
        // the max below keeps their indent from turning into a huge unsigned length.
        if (m.depth == 0 && m.id == 0) {
            o << "popup " << quoted(m.text) << '\n';
            continue;
        }
        // Submenus are indented below their head.
        o << std::string(size_t(std::max(0, m.depth - 1) * 2), ' ');
        // Must come before the separator test, because a submenu head has id 0 as well.
        if (IsSubmenuHead(menu, row)) {
            o << "submenu " << quoted(m.text) << (m.style & Disabled ? " disabled" : "")
              << (m.style & Highlighted ? " open" : "") << '\n';
            continue;
        }
        if (m.id == 0) {
            o << "separator\n";
            continue;
        }
        o << m.id << (m.depth == 0 ? " bar " : " menu ") << quoted(m.text);
        if (m.style & Disabled) o << " disabled";
        if (m.style & Checked) o << " checked";
        if (m.style & Highlighted) o << " highlighted";
        o << '\n';
    }
    return o.str();
}

// The streams are used until the last action has run, so they must outlive the runner.
ScriptRunner::ScriptRunner(std::vector<ScriptAction> actions, std::ostream& out, std::ostream& err)
    : actions_(std::move(actions)), out_(out), err_(err) {}

// Records and prints the failure but does not stop the script: callers go on to return true, and
// Step moves to the next action.
void ScriptRunner::fail(const ScriptAction& a, const std::string& message) {
    failed_ = true;
    err_ << "ui-script line " << a.line << " (" << a.verb << "): " << message << std::endl;
}

// Runs as many actions as it can in one call and returns when one has to wait, when a modal window
// or menu is still unwinding, or when the list is used up. It can be entered again from inside
// run, by the nested loop of a modal window.
void ScriptRunner::Step(UiLoop& loop) {
    // An action that opens a modal window blocks inside run(); the nested loop steps the
    // following actions meanwhile, so current_ is cleared before an action runs.
    for (;;) {
        // A modal window, pop-up menu or answered file chooser of the toolkit that ended first
        // returns to its caller before the script goes on.
        if (loop.NowMs() < resumeAt_ || loop.Unwinding() || loop.GetBackend().PopupEnding()) return;
        // An accepted answer may leave the chooser open for a while. Going on at once would run
        // the next action against a chooser that is about to vanish.
        if (chooserAnswered_) {
            if (loop.GetBackend().ChooserOpen()) return;
            chooserAnswered_ = false;
        }
        if (current_ < 0) {
            if (next_ >= actions_.size()) return;
            current_ = int(next_++);
            // A negative deadline tells a waiting verb that this is its first try, so it works out
            // its own time limit then.
            deadline_ = -1;
        }
        // The index is kept in a local because a nested Step may change current_ and next_ while
        // run is blocked.
        const int index = current_;
        current_ = -1;
        if (!run(loop, actions_[index])) {
            // The unfinished action is put back with its deadline_ untouched, so the next try goes
            // on against the same limit rather than starting a new one.
            current_ = index;
            return;
        }
    }
}

// The order of the branches matters. Verbs that may wait for a window come first and cope with w
// being null; after needWindow come those that need a window but no id, then those that take an
// id, and last those that need the window owning the control.
bool ScriptRunner::run(UiLoop& loop, const ScriptAction& a) {
    Dialog* w = loop.Active();
    int id = 0, n = 0;
    auto needWindow = [&]() {
        if (!w) fail(a, "no window");
        return w != nullptr;
    };
    if (a.verb == "wait") {
        if (!toInt(a.args[0], n) || n < 0) {
            fail(a, "bad time");
            return true;
        }
        // The action itself is over; Step holds back the next one until this time. With "wait 0"
        // the script goes straight on.
        resumeAt_ = loop.NowMs() + n;
        return true;
    }
    if (a.verb == "wait-for") {
        // Set on the first try and left alone by the later ones. At clock 500 with a time of 2000
        // the limit is 2500, however many tries come between.
        if (deadline_ < 0) {
            int ms = kDefaultWaitForMs;
            if (a.args.size() > 2) toInt(a.args[2], ms);
            deadline_ = loop.NowMs() + ms;
        }
        // Looked up anew on each try, since the active window and its pages can change while the
        // script waits.
        Dialog* o = (w && toInt(a.args[0], id)) ? owner(loop, w, id) : nullptr;
        const Control* c = o ? o->Item(id) : nullptr;
        if (c && matches(*c, a.args[1])) return true;
        // An id that names no control may be a menu item. It is dumped on its own, so the pattern
        // can match its label as well as words such as disabled or checked.
        if (!c && w && w->FindMenuItem(id) &&
            matchesText(DumpMenu({*w->FindMenuItem(id)}), a.args[1]))
            return true;
        // Tested after the match, so a text that has appeared by the last try still counts as a
        // success.
        if (loop.NowMs() >= deadline_) {
            fail(a, "text \"" + a.args[1] + "\" did not appear in " + a.args[0] +
                        (c ? " (it shows \"" + c->Text() + "\")" : ""));
            return true;
        }
        // Tries are at least 10 ms apart on the loop's clock. Without this, the action would be
        // tried again at each Step.
        resumeAt_ = loop.NowMs() + 10;
        return false;
    }
    if (a.verb == "wait-window") {
        // Windows get three times the usual limit, and the script cannot set another.
        if (deadline_ < 0) deadline_ = loop.NowMs() + 3 * kDefaultWaitForMs;
        if (w && matchesText(w->Caption(), a.args[0])) return true;
        if (loop.NowMs() >= deadline_) {
            fail(a, "no window \"" + a.args[0] + "\" became active" +
                        (w ? " (\"" + w->Caption() + "\" is)" : ""));
            return true;
        }
        resumeAt_ = loop.NowMs() + 10;
        return false;
    }
    if (a.verb == "wait-sel") {
        if (deadline_ < 0) {
            int ms = kDefaultWaitForMs;
            if (a.args.size() > 2) toInt(a.args[2], ms);
            deadline_ = loop.NowMs() + ms;
        }
        Dialog* d = (w && toInt(a.args[0], id)) ? owner(loop, w, id) : nullptr;
        const Control* c = d ? d->Item(id) : nullptr;
        // A bad index can never come true, so it fails at once instead of using up the wait.
        if (!toInt(a.args[1], n)) {
            fail(a, "bad index " + a.args[1]);
            return true;
        }
        if (c && c->Selection() == n) return true;
        if (loop.NowMs() >= deadline_) {
            fail(a, "selection of " + a.args[0] + " did not become " + a.args[1] +
                        (c ? " (it is " + std::to_string(c->Selection()) + ")" : ""));
            return true;
        }
        resumeAt_ = loop.NowMs() + 10;
        return false;
    }
    if (a.verb == "wait-shown") {
        if (deadline_ < 0) {
            int ms = kDefaultWaitForMs;
            if (a.args.size() > 2) toInt(a.args[2], ms);
            deadline_ = loop.NowMs() + ms;
        }
        Dialog* o = w && toInt(a.args[0], id) ? owner(loop, w, id) : nullptr;
        // owner finds controls alone. The status bar and tools belong to the window itself, so w
        // stands in when the id is one of those.
        if (!o && w && (id == IdStatusBar || w->FindTool(id))) o = w;
        const std::string shown = o ? ShownText(loop, *o, id) : std::string();
        if (o && matchesText(shown, a.args[1])) return true;
        if (loop.NowMs() >= deadline_) {
            fail(a, "\"" + a.args[1] + "\" not shown in " + a.args[0] + " (it shows \"" + shown +
                        "\")");
            return true;
        }
        resumeAt_ = loop.NowMs() + 10;
        return false;
    }
    if (a.verb == "wait-menu") {
        if (deadline_ < 0) deadline_ = loop.NowMs() + kDefaultWaitForMs;
        // The menu as the backend shows it is preferred; the model's own rows are used when the
        // backend has none to give.
        std::vector<MenuSpec> shown;
        const std::string text =
            !w ? std::string()
               : DumpMenu(loop.GetBackend().ShownMenu(*w, shown) ? shown : w->Menu());
        if (w && matchesText(text, a.args[0])) return true;
        if (loop.NowMs() >= deadline_) {
            fail(a, "the menu shows no \"" + a.args[0] + "\" (it shows\n" + text + ")");
            return true;
        }
        resumeAt_ = loop.NowMs() + 10;
        return false;
    }
    if (a.verb == "wait-doc") {
        if (deadline_ < 0) {
            int ms = kDefaultWaitForMs;
            if (a.args.size() > 1) toInt(a.args[1], ms);
            deadline_ = loop.NowMs() + ms;
        }
        // The cast gives null both for no window and for a window that is no frame, so the wait
        // goes on until a frame is active or the time is up.
        const auto* frame = dynamic_cast<MdiFrame*>(w);
        if (!toInt(a.args[0], n)) {
            fail(a, "bad index " + a.args[0]);
            return true;
        }
        if (frame && frame->ActiveIndex() == n) return true;
        if (loop.NowMs() >= deadline_) {
            fail(a, "document " + a.args[0] + " did not become active" +
                        (frame ? " (" + std::to_string(frame->ActiveIndex()) + " is)" : ""));
            return true;
        }
        resumeAt_ = loop.NowMs() + 10;
        return false;
    }
    if (a.verb == "wait-docs") {
        if (deadline_ < 0) {
            int ms = kDefaultWaitForMs;
            if (a.args.size() > 1) toInt(a.args[1], ms);
            deadline_ = loop.NowMs() + ms;
        }
        auto* frame = dynamic_cast<MdiFrame*>(w);
        std::string shown;
        // The backend's account of the documents comes first. The model's stands in when there is
        // none, in the same wording, so that one pattern fits both.
        if (frame && !loop.GetBackend().ShownDocuments(*w, shown)) shown = modelDocuments(*frame);
        if (frame && matchesText(shown, a.args[0])) return true;
        if (loop.NowMs() >= deadline_) {
            fail(a, "\"" + a.args[0] + "\" not shown in the documents (\"" + shown + "\")");
            return true;
        }
        resumeAt_ = loop.NowMs() + 10;
        return false;
    }
    if (a.verb == "answer-box") {
        if (deadline_ < 0) deadline_ = loop.NowMs() + kDefaultWaitForMs;
        // A message box is known by its text control, whatever its caption. Until one is active
        // the action keeps trying.
        if (!w || !w->Item(IdBoxText)) {
            if (loop.NowMs() >= deadline_) {
                fail(a, "no message box");
                return true;
            }
            resumeAt_ = loop.NowMs() + 10;
            return false;
        }
        int button = -1;
        // The answer may be an id or a label: "yes" finds the button "&Yes". If no button has the
        // label, button stays -1.
        if (!toInt(a.args[0], button)) {
            for (const auto& c : w->Controls())
                if (c->GetKind() == Kind::Button && plainLabel(c->Text()) == plainLabel(a.args[0]))
                    button = c->Id();
        }
        // Printed before the click, because the click can end the box and let its caller go on
        // with output of its own.
        out_ << "box " << quoted(w->ItemText(IdBoxText)) << std::endl;
        if (!w->UserClick(button)) fail(a, "no button " + a.args[0]);
        return true;
    }
    if (a.verb == "choose" || a.verb == "choose-cancel" || a.verb == "dump-chooser" ||
        a.verb == "wait-chooser")
        return runChooser(loop, a);
    if (a.verb == "dump-popup" || a.verb == "popup-choose" || a.verb == "popup-cancel" ||
        a.verb == "wait-popup") {
        // These wait for a pop-up menu to open (and for wait-popup, to show the text).
        if (deadline_ < 0) deadline_ = loop.NowMs() + kDefaultWaitForMs;
        std::vector<MenuSpec> shown;
        const bool open = loop.GetBackend().ShownPopup(shown);
        // Built even when no menu is open, but then it is neither matched nor printed: the test
        // below looks at open first.
        const std::string text = "popup-menu\n" + DumpMenu(shown) + "end\n";
        if (!open || (a.verb == "wait-popup" && !matchesText(text, a.args[0]))) {
            if (loop.NowMs() >= deadline_) {
                fail(a, open ? "the pop-up menu shows no \"" + a.args[0] + "\" (it shows\n" + text +
                                   ")"
                             : "no pop-up menu");
                return true;
            }
            resumeAt_ = loop.NowMs() + 10;
            return false;
        }
        if (a.verb == "dump-popup") {
            out_ << text << std::flush;
        } else if (a.verb == "popup-cancel") {
            loop.GetBackend().AnswerPopup(0);
        } else if (a.verb == "popup-choose") {
            // Id 0 is refused here because AnswerPopup takes 0 as a cancel, which is what
            // popup-cancel is for. After an accepted answer Step waits until PopupEnding is false
            // again.
            if (!toInt(a.args[0], id) || id == 0 || !loop.GetBackend().AnswerPopup(id))
                fail(a, "the pop-up menu has no item " + a.args[0] + " to choose");
        }
        return true;
    }
    if (a.verb == "dump-shown") {
        // Waits for the window, and for the backend to show it: a script's first step may come
        // before the first window is up, or while it is still being made.
        if (!toInt(a.args[0], id)) {
            fail(a, "bad id " + a.args[0]);
            return true;
        }
        if (deadline_ < 0) deadline_ = loop.NowMs() + kDefaultWaitForMs;
        // Id 0 means the window itself; another id is looked up in the window, its pages and the
        // active document.
        Dialog* d = !w ? nullptr : id == 0 ? w : owner(loop, w, id);
        // The window itself may be another top-level window, named by its caption.
        if (id == 0 && a.args.size() > 1) {
            // "dump-shown 0 Options" looks through the open top-level windows, active or not. The
            // pattern is a single word, as this verb's line is split at blanks, and if several
            // captions match, the last window in the list is taken.
            d = nullptr;
            for (Dialog* top : loop.Windows())
                if (!top->IsChild() && top->IsOpen() && matchesText(top->Caption(), a.args[1]))
                    d = top;
        }
        std::string shown;
        if (d && loop.GetBackend().Shown(*d, id, shown)) {
            out_ << shown << std::flush;
            return true;
        }
        if (loop.NowMs() >= deadline_) {
            fail(a, w ? "the backend shows no control " + a.args[0] : std::string("no window"));
            return true;
        }
        resumeAt_ = loop.NowMs() + 10;
        return false;
    }
    // From here on a missing window fails at once; a script has to wait for the window first, with
    // wait-window for example.
    if (!needWindow()) return true;
    if (a.verb == "dump") {
        out_ << DumpWindow(*w) << std::flush;
    } else if (a.verb == "dump-menu") {
        std::vector<MenuSpec> shown;
        out_ << "menu of " << w->Template().id << '\n'
             << DumpMenu(loop.GetBackend().ShownMenu(*w, shown) ? shown : w->Menu()) << "end\n"
             << std::flush;
    } else if (a.verb == "dump-docs" || a.verb == "activate") {
        auto* frame = dynamic_cast<MdiFrame*>(w);
        std::string shown;
        // The frame is tested before either verb, so both branches below can use it freely.
        if (!frame) {
            fail(a, "the active window holds no documents");
        } else if (a.verb == "activate") {
            if (!toInt(a.args[0], n) || !frame->UserActivateChild(n))
                fail(a, "no document " + a.args[0]);
        } else {
            out_ << "docs of " << w->Template().id << '\n'
                 << (loop.GetBackend().ShownDocuments(*w, shown) ? shown : modelDocuments(*frame))
                 << "end\n"
                 << std::flush;
        }
    } else if (a.verb == "popup") {
        if (!toInt(a.args[0], n) || !w->UserMenuPopup(n)) fail(a, "no drop-down " + a.args[0]);
    } else if (a.verb == "dump-layout") {
        std::string faults;
        if (!loop.GetBackend().ShownLayout(*w, faults))
            fail(a, "the backend places no controls");
        else
            out_ << "layout of " << w->Template().id << '\n' << faults << "end\n" << std::flush;
    } else if (a.verb == "shot") {
        if (!loop.GetBackend().Shot(*w, a.args[0])) fail(a, "cannot write " + a.args[0]);
    } else if (a.verb == "close") {
        w->UserClose();
    } else if (a.verb == "key") {
        // An unknown key name and a key the window does not take are reported alike.
        const int key = KeyFromName(a.args[0]);
        if (key < 0 || !w->UserKey(key)) fail(a, "key " + a.args[0] + " not taken");
    } else if (!toInt(a.args[0], id)) {
        // The test that leads here has also set id, which the branches below rely on.
        fail(a, "bad id " + a.args[0]);
    } else if (a.verb == "expand" || a.verb == "collapse") {
        if (!toInt(a.args[1], n) || !w->UserExpand(id, n, a.verb == "expand"))
            fail(a, "cannot " + a.verb + " " + a.args[1]);
    } else if (a.verb == "tool") {
        if (!w->UserTool(id)) fail(a, "no tool " + a.args[0]);
    } else if (a.verb == "highlight") {
        if (!w->UserMenuHighlight(id)) fail(a, "no help for " + a.args[0]);
    } else if (a.verb == "dump-widget") {
        // With no owner the window itself is asked, which is how tools and the status bar are
        // reached. An id found nowhere prints what ShownText gives for it and is not a failure.
        Dialog* o = owner(loop, w, id);
        out_ << "shown " << id << ' ' << ShownText(loop, o ? *o : *w, id) << std::endl;
    } else if (a.verb != "menu" && a.verb != "sys" && !(w = owner(loop, w, id))) {
        fail(a, "no control " + a.args[0]);
    } else if (a.verb == "click") {
        // By now w is the window that owner found, perhaps a page or a document, so the actions
        // below go to the control's own window. For menu and sys it is still the active one.
        if (!w->UserClick(id)) fail(a, "cannot click " + a.args[0]);
    } else if (a.verb == "type") {
        if (!w->UserType(id, a.args.size() > 1 ? a.args[1] : "")) fail(a, "cannot type");
    } else if (a.verb == "select" || a.verb == "rclick") {
        if (!toInt(a.args[1], n)) {
            fail(a, "bad index " + a.args[1]);
        } else if (a.verb == "select" ? !w->UserSelect(id, n) : !w->UserRightClick(id, n)) {
            fail(a, "cannot " + a.verb + " " + a.args[0]);
        }
    } else if (a.verb == "spin") {
        if (!toInt(a.args[1], n) || !w->UserSpin(id, n)) fail(a, "cannot spin " + a.args[0]);
    } else if (a.verb == "select-rows") {
        std::vector<int> rows;
        std::istringstream list(a.args.size() > 1 ? a.args[1] : "");
        // Words that are no numbers are dropped: "1,x,3" gives rows 1 and 3. The last row is also
        // passed by itself below, or -1 when the list is empty.
        for (std::string r; std::getline(list, r, ',');)
            if (toInt(r, n)) rows.push_back(n);
        if (!w->UserSelectItems(id, rows, rows.empty() ? -1 : rows.back()))
            fail(a, "cannot select rows of " + a.args[0]);
    } else if (a.verb == "menu") {
        if (!w->UserMenu(id)) fail(a, "no menu");
    } else if (a.verb == "sys") {
        if (!w->UserSysCommand(id)) fail(a, "no system command " + a.args[0]);
    }
    // Reached by the actions that are done in one try, whether they worked or called fail.
    return true;
}

// Serves two kinds of chooser with the same verbs: one the backend has open, and the layer's own
// file window when that is active. If neither is there, the action keeps trying until its
// deadline.
bool ScriptRunner::runChooser(UiLoop& loop, const ScriptAction& a) {
    const bool waits = a.verb == "wait-chooser";
    // wait-chooser gets three times the limit of the other chooser verbs.
    if (deadline_ < 0) deadline_ = loop.NowMs() + (waits ? 3 : 1) * kDefaultWaitForMs;
    Backend& backend = loop.GetBackend();
    Dialog* w = loop.Active();
    const bool reads = waits || a.verb == "dump-chooser";
    std::vector<std::string> paths;
    if (a.verb == "choose") {
        // "a.txt;b.txt" gives two paths, and empty pieces are dropped. For choose-cancel the list
        // stays empty.
        std::istringstream list(a.args[0]);
        for (std::string p; std::getline(list, p, ';');)
            if (!p.empty()) paths.push_back(p);
    }
    std::string text, error;
    bool shown = false; // text holds what the dialog shows
    if (backend.ChooserOpen()) {
        if (reads) {
            // May be false although the chooser is open; the action is then tried again like any
            // other wait.
            shown = backend.ShownChooser(text);
        } else if (backend.AnswerChooser(paths, a.verb == "choose", error)) {
            // Makes Step hold the script until the chooser has closed. An answer that is refused
            // without an error text is offered again on the next try, while one with an error
            // fails at once.
            chooserAnswered_ = true;
            return true;
        } else if (!error.empty()) {
            fail(a, error);
            return true;
        }
    } else if (w && w->Item(IdFileName) && w->Item(IdOk)) {
        // The layer's own window: its name field takes the paths, one a line.
        if (reads) {
            // The button's label tells the two uses apart, since the window carries no other mark
            // that can be read here.
            const bool save = plainLabel(w->ItemText(IdOk)) == "save";
            text = "chooser " + quoted(w->Caption()) + "\naction " + (save ? "save" : "open") +
                   "\nname " + quoted(w->ItemText(IdFileName)) + "\nend\n";
            shown = true;
        } else if (a.verb == "choose-cancel") {
            w->UserClick(IdCancel);
            return true;
        } else {
            // The paths go in one a line, the form in which FileDialogWindow splits its name field
            // when several files may be opened.
            std::string lines;
            for (const std::string& p : paths) lines += (lines.empty() ? "" : "\n") + p;
            w->UserType(IdFileName, lines);
            w->UserClick(IdOk);
            return true;
        }
    }
    // dump-chooser takes the first text it gets, while wait-chooser holds out for a match. Both
    // print the text, so a successful wait leaves a dump behind too.
    if (shown && (!waits || matchesText(text, a.args[0]))) {
        out_ << text << std::flush;
        return true;
    }
    if (loop.NowMs() >= deadline_) {
        // The message follows how far the action got: no chooser at all, a text that did not
        // match, a chooser that could not be read or cancelled, or paths that were not taken. The
        // last two are told apart by whether the verb has an argument.
        fail(a, !backend.ChooserOpen() && !shown ? std::string("no file chooser")
                : waits
                    ? "\"" + a.args[0] + "\" not shown in the chooser (it shows \"" + text + "\")"
                : a.args.empty() ? std::string("the chooser was not shown")
                                 : "the chooser did not take " + a.args[0]);
        return true;
    }
    resumeAt_ = loop.NowMs() + 10;
    return false;
}

namespace {

// Rows 1 and 3 become "1,3"; an empty list becomes an empty text.
std::string joined(const std::vector<int>& values) {
    std::string out;
    for (int v : values) out += (out.empty() ? "" : ",") + std::to_string(v);
    return out;
}

} // namespace

// Gives the model's view of a control in one line. List views and trees add their state; other
// kinds give just the name of the kind.
std::string DescribeControl(const Control& c) {
    std::string out = KindName(c.GetKind());
    if (c.GetKind() == Kind::ListView) {
        // With rows 0 and 2 selected, no large images and 4 small ones, this ends in selected=0,2
        // images=0/4.
        out += std::string(" view=") + ListStyleName(c.View()) +
               " selected=" + joined(c.SelectedItems()) +
               " images=" + std::to_string(c.Images(ImageSize::Large).size()) + "/" +
               std::to_string(c.Images(ImageSize::Small).size());
    } else if (c.GetKind() == Kind::Tree) {
        std::vector<int> expanded;
        for (int i = 0; i < c.Count(); ++i)
            if (c.Expanded(i)) expanded.push_back(i);
        // With nothing selected, the text ends right after "selected=" instead of showing -1.
        out += " expanded=" + joined(expanded) +
               " selected=" + (c.Selection() >= 0 ? std::to_string(c.Selection()) : std::string());
    }
    return out;
}

// The backend's own answer wins. Failing that, the model is tried as status bar, then tool, then
// control, and "none" is returned for an id that is nothing of these, so callers always get a
// text.
std::string ShownText(UiLoop& loop, Dialog& dialog, int id) {
    std::string text;
    if (loop.GetBackend().ShownControl(dialog, id, text)) return text;
    if (id == IdStatusBar && !dialog.StatusPanes().empty()) {
        text = "statusbar ";
        // Panes are parted by a bar: "Ready" and "3" give "statusbar Ready|3".
        for (size_t i = 0; i < dialog.StatusPanes().size(); ++i)
            text += (i ? "|" : "") + dialog.StatusText(int(i));
        return text;
    }
    if (const ToolSpec* t = dialog.FindTool(id))
        return std::string("tool checked=") + (t->style & Checked ? "1" : "0") +
               " enabled=" + (t->style & Disabled ? "0" : "1");
    const Control* c = dialog.Item(id);
    return c ? DescribeControl(*c) : std::string("none");
}

} // namespace vkui
