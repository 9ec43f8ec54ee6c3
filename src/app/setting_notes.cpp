/*
 * Explains which arguments and stored settings are not used as written, and what is used in their
 * place, without changing any of them. A first pass over the arguments reports unknown names,
 * repeats and stray text. A second settles each number in turn, from the command line, then the
 * store, then the default, with a note at each refusal. Notes collects the lines in that order and
 * gives them up at the end.
 */
#include "app/setting_notes.hpp"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <optional>
#include <set>
#include <string_view>

#include "pointer/pointer_settings.hpp"

namespace velmora {

namespace {

constexpr const char* kCommandLine = "the command line";
constexpr const char* kSettingsFile = "the settings file";
// Read where they are used (the input means, the adapter), which say what they cannot use.
constexpr std::string_view kTextSettings[] = {"input", "adapter"};

std::string number(double value) {
    // %g keeps six significant digits, so 0.1234567 is shown as 0.123457; the text is for reading,
    // not for loading back.
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// One of the numbers PointerSettings reads, with where start-up finds it.
struct NumberSetting {
    const char* name;
    bool (*usable)(double);
    // The words shown in brackets when usable refuses a value.
    const char* rule;
    double fallback;
};

// The value used in the end and where it came from; no source for the default.
struct Used {
    double value;
    std::string source;
};

std::string usingText(const Used& used) {
    return "using " + number(used.value) +
           (used.source.empty() ? " (the default)" : " from " + used.source);
}

class Notes {
public:
    explicit Notes(const DefaultsStore& store) : store_(store) {}

    // Moves the lines out, so it can only be called on an object being given up.
    std::vector<std::string> take() && { return std::move(lines_); }

    // Nothing usable on the command line: the store, then the default.
    Used fromStore(const NumberSetting& s) {
        if (!store_.contains(s.name)) return {s.fallback, {}};
        const std::string text = store_.text(s.name);
        const double value = store_.doubleValue(s.name);
        // A stored "fast" reads as 0. For speed that is refused here and the default is used; for
        // steady 0 is allowed, so it passes and gets the note below, with 0 still in use.
        if (!s.usable(value)) {
            ignore(s.name, text, kSettingsFile, s.rule, usingText({s.fallback, {}}));
            return {s.fallback, {}};
        }
        // A text that is not a number reads as a number all the same (0, or 1 for true).
        if (!wholeNumber(text)) ignore(s.name, text, kSettingsFile, "not a number", "using " + number(value));
        return {value, kSettingsFile};
    }

    // A stored switch: anything but a boolean or a number reads as false.
    void flag(const char* name) {
        if (!store_.contains(name)) return;
        const std::string text = store_.text(name);
        if (text == "true" || text == "false" || wholeNumber(text)) return;
        ignore(name, text, kSettingsFile, "must be true or false",
               std::string("using ") + (store_.boolValue(name) ? "true" : "false"));
    }

    // A full line reads: ignoring speed '-2' from the command line (must be a number above 0);
    // using 1.5 from the settings file. An empty `instead` drops the part after the semicolon.
    void ignore(const std::string& what, const std::string& value, const char* source,
                const std::string& why, const std::string& instead) {
        lines_.push_back("ignoring " + what + " '" + value + "' from " + source + " (" + why + ")" +
                         (instead.empty() ? "" : "; " + instead));
    }

    void ignoreArgument(const std::string& argument, const std::string& why) {
        lines_.push_back("ignoring '" + argument + "' from the command line (" + why + ")");
    }

private:
    const DefaultsStore& store_;
    std::vector<std::string> lines_;
};

}  // namespace

std::vector<std::string> ignoredSettings(std::span<const std::string> arguments,
                                         const DefaultsStore& store) {
    const PointerSettings defaults;
    const NumberSetting speed{"speed", usableSpeed, "must be a number above 0", defaults.speed};
    const NumberSetting steady{"steady", usableCoefficient, "must be a number, 0 or more", defaults.steady};
    const NumberSetting quick{"quick", usableCoefficient, "must be a number, 0 or more", defaults.quick};
    // Any number will do, so only an argument that is not a number can be refused.
    const NumberSetting secure{"secure", [](double) { return true; }, "must be a number: 0 off, else on", 0};
    const NumberSetting* named[] = {&steady, &quick, &secure};

    Notes notes(store);
    std::optional<std::string> speedArgument;
    std::set<std::string> seen;
    // The first bare number is the speed and the first name=value of each name counts.
    for (const std::string& a : arguments) {
        const auto equals = a.find('=');
        if (equals == std::string::npos) {
            if (!wholeNumber(a)) {
                notes.ignoreArgument(a, "not a number, nor a setting; see velmora --help");
            } else if (speedArgument) {
                notes.ignoreArgument(a, "the speed is the first number, " + *speedArgument);
            } else {
                // Kept even if its value is unusable. With "0 2" the 2 is ignored as a second
                // number, then the 0 is refused below and the store decides.
                speedArgument = a;
            }
            continue;
        }
        const std::string name = a.substr(0, equals);
        const NumberSetting* setting = nullptr;
        for (const NumberSetting* s : named)
            if (name == s->name) setting = s;
        const bool text = std::find(std::begin(kTextSettings), std::end(kTextSettings), name) !=
                          std::end(kTextSettings);
        if (!setting && !text) {
            notes.ignoreArgument(a, "not a setting; see velmora --help");
        } else if (!seen.insert(name).second) {
            notes.ignoreArgument(a, "only the first " + name + "= counts");
        }
    }

    // The inner dereference holds because only text that wholeNumber accepted is kept in
    // speedArgument.
    if (speedArgument && !usableSpeed(*wholeNumber(*speedArgument))) {
        // Asked first because the note must name the replacement, so a complaint about the stored
        // value comes out ahead of this one.
        const Used used = notes.fromStore(speed);
        notes.ignore("speed", *speedArgument, kCommandLine, speed.rule, usingText(used));
    } else if (!speedArgument) {
        // Called only for the notes it may add; the value is not needed.
        notes.fromStore(speed);
    }
    for (const NumberSetting* s : named) {
        const std::string prefix = std::string(s->name) + "=";
        std::optional<std::string> given;
        for (const std::string& a : arguments)
            if (a.starts_with(prefix)) {
                given = a.substr(prefix.size());
                break;
            }
        const std::optional<double> value = given ? wholeNumber(*given) : std::nullopt;
        // A usable argument hides the store, so a bad stored value behind it is not mentioned.
        if (value && s->usable(*value)) continue;
        // A switch may be stored as true or false, which fromStore would report as not a number,
        // so it goes through flag instead.
        if (s == &secure) {
            if (given)
                notes.ignore(s->name, *given, kCommandLine, s->rule,
                             std::string("using ") + (store.contains(s->name) && store.boolValue(s->name)
                                                          ? "on from the settings file"
                                                          : "off"));
            notes.flag(s->name);
            continue;
        }
        const Used used = notes.fromStore(*s);
        if (given) notes.ignore(s->name, *given, kCommandLine, s->rule, usingText(used));
    }
    // Looked up only in the store: an argument such as pinned=1 has already been reported as not a
    // setting.
    notes.flag("pinned");
    return std::move(notes).take();
}

}  // namespace velmora
